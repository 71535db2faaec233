// The counting allocation functions of the record test program, for its
// allocation test.
#define MW_COUNTING_NEW_DEFINE
#include "../counting_new.h"

// The counting allocation functions of the session test program, for its
// allocation tests.
#define MW_COUNTING_NEW_DEFINE
#include "../counting_new.h"

// The counting allocation functions of the app test program, shared by its
// allocation tests.
#define MW_COUNTING_NEW_DEFINE
#include "../counting_new.h"

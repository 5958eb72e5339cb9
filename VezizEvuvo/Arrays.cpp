/*
 * Out-of-line thrower that raises DArray's bounds errors as GException.
 */
#include "VezizEvuvo/Arrays.h"

void ArraysDetail::raise(const char* message, const char* file, int line)
{
    throw GException(message, file, line);
}

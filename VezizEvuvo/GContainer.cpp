/*
 * Out-of-line thrower that raises invalid container positions as GException.
 */
#include "VezizEvuvo/GContainer.h"

void GContainerDetail::invalidPosition(const char* detail, const char* file, int line)
{
    throw GException(detail, file, line);
}

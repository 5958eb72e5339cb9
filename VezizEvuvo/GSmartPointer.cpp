/*
 * Stops the process when an object is destroyed while smart pointers still reference it; during a
 * normal release the count is already negative.
 */
#include "VezizEvuvo/GSmartPointer.h"

#include "VezizEvuvo/GException.h"

#include <cstdlib>

GPEnabled::~GPEnabled()
{
    if (m_count.load(std::memory_order_relaxed) > 0) {
        GException("Suspicious destruction of referenced GPEnabled object", __FILE__, __LINE__).perror();
        std::abort();
    }
}

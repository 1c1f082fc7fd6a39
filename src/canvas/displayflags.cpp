/*
 * Builds the shared flags with their defaults on the first call.
 */
#include "displayflags.h"

CanvasDisplayFlags& canvasDisplayFlags()
{
    static CanvasDisplayFlags flags;
    return flags;
}

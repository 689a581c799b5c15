/*
 * Holds the process-wide Palette as a function-local static, created with the default colours on
 * the first call.
 */
#include "editor/components/Palette.h"

Palette& currentPalette()
{
    static Palette palette;
    return palette;
}

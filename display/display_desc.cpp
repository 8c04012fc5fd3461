/*
 * Defines the shared description with its initial 512 by 384 frame size.
 */
#include "display/display_desc.h"

DisplayDesc display_desc = {512 * 4, 512, 384, nullptr, 16, 8, 0};

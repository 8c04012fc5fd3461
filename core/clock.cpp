/*
 * Defines the shared clock and finish flag, both initially zero.
 */
#include "core/clock.h"

DemoClock demo_clock;
int32_t show_finished = 0;

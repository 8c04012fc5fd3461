// The fixed-step simulation of the animated short, driven by the main phase's
// phase time; raises show_finished when the short is over.
#pragma once

void sim_step();

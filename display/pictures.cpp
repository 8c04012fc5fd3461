// Placeholder until the pictures exist: nothing is drawn.
#include "display/pictures.h"

void pictures_intro(int32_t) {}
void pictures_end(int32_t) {}
void title_fade(float) {}
void end_fade(float) {}

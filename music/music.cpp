// Placeholder until the player exists: silence.
#include "music/music.h"

void music_start() {}

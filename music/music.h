// The music front end: loads the embedded module and starts its playback.
#pragma once

void music_start();

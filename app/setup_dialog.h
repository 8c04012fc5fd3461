// The setup dialog: the viewer picks one of five resolutions and windowed or
// fullscreen output, then "Demo" starts the show and "Die" (or Escape, or
// closing the dialog) ends the program before anything else exists.
#pragma once
#include <cstdint>

#include "platform/dialog.h"

constexpr int32_t RESOLUTION_COUNT = 5;
constexpr int32_t RESOLUTION_LABEL_BYTES = 64;
constexpr int32_t RESOLUTION_DEFAULT_INDEX = 3;  // "640x480"

// Control ids of the dialog template.
constexpr int32_t SETUP_ID_DEMO = PLAT_ID_OK;
constexpr int32_t SETUP_ID_DIE = PLAT_ID_CANCEL;
constexpr int32_t SETUP_ID_RESOLUTION = 1000;
constexpr int32_t SETUP_ID_WINDOWED = 1002;

struct ResolutionSize {
  int32_t width, height;
};

// Five labels in fixed 64-byte slots, and the sizes they name, by index.
extern const char resolution_labels[RESOLUTION_COUNT][RESOLUTION_LABEL_BYTES];
extern const ResolutionSize resolution_sizes[RESOLUTION_COUNT];
extern const PlatDialogTemplate setup_dialog_template;

// The dialog has been answered / the viewer chose "Die".
extern uint8_t setup_done;
extern uint8_t setup_cancelled;

// Creates the dialog, centres it on the desktop on top of other windows and
// runs its messages until it has been answered, then destroys it. Returns at
// once (keeping the defaults) when the dialog cannot be created.
void setup_dialog_run();
// The dialog procedure: true for the messages it handles.
bool setup_dialog_proc(PlatDialog* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);

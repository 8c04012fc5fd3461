/*
 * Drives the setup dialog through the headless platform: a test scripts the viewer's input first,
 * then runs the dialog, then reads the outcome from globals. Those globals are the done and
 * cancelled flags, the windowed flag and the size in display_desc, and they outlive a single
 * dialog, so the fixture puts them back to known values. One test bypasses the run and sends
 * messages straight to the dialog procedure, to see which it claims and which it leaves to default
 * processing.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/setup_dialog.h"
#include "display/display.h"
#include "display/display_desc.h"
#include "platform/display_device.h"
#include "platform/headless/headless_dialog.h"
#include "platform/headless/headless_display.h"

namespace {

class SetupDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    headless_display_reset();
    headless_dialog_reset();
    setup_done = 0;
    setup_cancelled = 0;
    windowed = 0;
    // 512 x 384 differs from the 640 x 480 the dialog preselects, so a result of 512 x 384 shows
    // that nothing was written, not that the default was accepted.
    display_desc.width = 512;
    display_desc.height = 384;
  }
};

}  // namespace

TEST_F(SetupDialogTest, TemplateCarriesTheTextsAndTheTablesAgree) {
  const char* labels[] = {"320x240", "400x300", "512x384", "640x480", "800x600"};
  const ResolutionSize sizes[] = {{320, 240}, {400, 300}, {512, 384}, {640, 480}, {800, 600}};
  // The arrays above hold five rows, so a larger RESOLUTION_COUNT needs more rows here or this
  // loop reads past them.
  for (int i = 0; i < RESOLUTION_COUNT; ++i) {
    EXPECT_STREQ(resolution_labels[i], labels[i]);
    EXPECT_EQ(resolution_sizes[i].width, sizes[i].width);
    EXPECT_EQ(resolution_sizes[i].height, sizes[i].height);
  }
  // The labels are stored in place as five 64-byte rows, 320 bytes together; a table of pointers
  // would fail here.
  EXPECT_EQ(sizeof(resolution_labels), 5u * 64u);
  EXPECT_EQ(reinterpret_cast<const char*>(resolution_labels[1]) - reinterpret_cast<const char*>(resolution_labels[0]), 64);

  struct Want {
    int32_t id, kind;
    const char* text;
  };
  const Want want[] = {
      {SETUP_ID_DEMO, PLAT_CONTROL_DEFAULT_BUTTON, "Demo"},
      {SETUP_ID_DIE, PLAT_CONTROL_BUTTON, "Die"},
      {SETUP_ID_RESOLUTION, PLAT_CONTROL_COMBO, ""},
      {SETUP_ID_WINDOWED, PLAT_CONTROL_CHECKBOX, "Windowed"},
      {-1, PLAT_CONTROL_LABEL, "Resolution"},
      {-1, PLAT_CONTROL_LABEL_CENTRED, "Tarnis win32 by ombry/Veldane"},
  };
  ASSERT_EQ(setup_dialog_template.control_count, 6);
  for (int i = 0; i < 6; ++i) {
    // Controls are compared by position, so reordering the template breaks this even if the set of
    // controls is unchanged.
    const PlatDialogControl& c = setup_dialog_template.controls[i];
    EXPECT_EQ(c.id, want[i].id) << i;
    EXPECT_EQ(c.kind, want[i].kind) << i;
    EXPECT_STREQ(c.text, want[i].text) << i;
  }
  EXPECT_EQ(SETUP_ID_DEMO, 1);
  EXPECT_EQ(SETUP_ID_DIE, 2);
}

TEST_F(SetupDialogTest, InitFillsTheListInTableOrderWith640x480AndUnchecked) {
  headless_dialog_user_press(SETUP_ID_DEMO);
  setup_dialog_run();
  ASSERT_EQ(headless_dialog_item_count(SETUP_ID_RESOLUTION), 5);
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(headless_dialog_item(SETUP_ID_RESOLUTION, i), resolution_labels[i]);
  // Index 3 is the 640x480 row, counting from 0.
  EXPECT_EQ(headless_dialog_selection(SETUP_ID_RESOLUTION), 3);
  EXPECT_FALSE(headless_dialog_checked(SETUP_ID_WINDOWED));
  // "Demo" untouched: 640 x 480 fullscreen.
  EXPECT_EQ(setup_done, 1);
  EXPECT_EQ(setup_cancelled, 0);
  EXPECT_EQ(display_desc.width, 640);
  EXPECT_EQ(display_desc.height, 480);
  EXPECT_EQ(windowed, 0);
  EXPECT_EQ(headless_dialog_state()->created, 1);
  EXPECT_EQ(headless_dialog_state()->destroyed, 1);
}

// A choice takes effect only through Demo. The Die row picks 320x240 and windowed, yet must leave
// 512 x 384 and windowed 0 as the fixture set them, with the cancelled flag at 1.
TEST_F(SetupDialogTest, ViewerChoicesAndTheirResults) {
  struct Case {
    const char* what;
    int32_t select;  // -1: untouched
    int32_t check;   // -1: untouched
    int ending;      // 0 Demo, 1 Die, 2 Escape, 3 close, 4 walk away
    int32_t width, height, windowed;
    uint8_t cancelled;
  };
  const Case cases[] = {
      {"320x240 windowed", 0, 1, 0, 320, 240, 1, 0},
      {"800x600 fullscreen", 4, 0, 0, 800, 600, 0, 0},
      {"400x300 windowed", 1, 1, 0, 400, 300, 1, 0},
      {"Die", 0, 1, 1, 512, 384, 0, 1},
      {"Escape", -1, -1, 2, 512, 384, 0, 1},
      {"close", 2, 1, 3, 512, 384, 0, 1},
      {"no answer", -1, -1, 4, 512, 384, 0, 1},
  };
  for (const Case& c : cases) {
    // The framework calls SetUp once per test, so each row repeats it; otherwise choices and the
    // destroyed count would carry over from the row before.
    SetUp();
    SCOPED_TRACE(c.what);
    if (c.select >= 0) headless_dialog_user_select(SETUP_ID_RESOLUTION, c.select);
    if (c.check >= 0) headless_dialog_user_check(SETUP_ID_WINDOWED, c.check != 0);
    switch (c.ending) {
      case 0: headless_dialog_user_press(SETUP_ID_DEMO); break;
      case 1: headless_dialog_user_press(SETUP_ID_DIE); break;
      case 2: headless_dialog_user_key(0x1B); break;
      case 3: headless_dialog_user_close(); break;
      default: break;
    }
    setup_dialog_run();
    EXPECT_EQ(setup_done, 1);
    EXPECT_EQ(setup_cancelled, c.cancelled);
    EXPECT_EQ(display_desc.width, c.width);
    EXPECT_EQ(display_desc.height, c.height);
    EXPECT_EQ(windowed, c.windowed);
    EXPECT_EQ(headless_dialog_state()->destroyed, 1);
  }
}

TEST_F(SetupDialogTest, ProcedureHandlesOnlyItsMessages) {
  headless_dialog_user_press(SETUP_ID_DEMO);
  PlatDialog* dialog = plat_dialog_create(&setup_dialog_template, setup_dialog_proc);
  ASSERT_NE(dialog, nullptr);
  struct Case {
    uint32_t message;
    uintptr_t wparam;
    bool handled;
  };
  const Case ignored[] = {
      {PLAT_DLG_COMMAND, 3, false},
      {PLAT_DLG_COMMAND, SETUP_ID_RESOLUTION, false},
      {PLAT_DLG_COMMAND, SETUP_ID_WINDOWED, false},
      {PLAT_DLG_KEY_DOWN, 0x0D, false},
      {PLAT_DLG_KEY_DOWN, 0x1C, false},
      {PLAT_DLG_CLOSE, 0, false},  // default processing turns it into "Die"
      {99, 0, false},
  };
  for (const Case& c : ignored) {
    EXPECT_EQ(setup_dialog_proc(dialog, c.message, c.wparam, 0), c.handled) << c.message << " " << c.wparam;
    // The flag is not reset between rows, so a message that wrongly ended the dialog would show up
    // here.
    EXPECT_EQ(setup_done, 0);
  }
  // Commands look at the low word only, keys at the low byte.
  EXPECT_TRUE(setup_dialog_proc(dialog, PLAT_DLG_COMMAND, 0x10000 | SETUP_ID_DIE, 0));
  EXPECT_EQ(setup_cancelled, 1);
  // Cleared so that the checks below can pass only through the key message. Its 0x11B has the low
  // byte 0x1B, the same key code the Escape case sends.
  setup_cancelled = setup_done = 0;
  EXPECT_TRUE(setup_dialog_proc(dialog, PLAT_DLG_KEY_DOWN, 0x11B, 0));
  EXPECT_EQ(setup_cancelled, 1);
  EXPECT_EQ(setup_done, 1);
  plat_dialog_destroy(dialog);
}

// The offset is half the space left over, added to the desktop's origin: (1024 - 179) / 2 gives
// 422, and -1280 + (1280 - 240) / 2 gives -760. For the oversized dialog, (100 - 179) / 2 is -39,
// where flooring would give -40.
TEST_F(SetupDialogTest, CentredOnTheDesktopWithTruncatingDivision) {
  struct Case {
    PlatRect desktop;
    int32_t w, h;
    int32_t x, y;
  };
  const Case cases[] = {
      {{0, 0, 1024, 768}, 179, 101, 422, 333},
      {{-1280, 0, 1280, 1024}, 240, 151, -760, 436},
      {{0, 0, 100, 80}, 179, 101, -39, -10},  // larger than the desktop: toward zero, not floor
  };
  for (const Case& c : cases) {
    SetUp();
    headless_dialog_set_desktop(c.desktop);
    headless_dialog_set_size(c.w, c.h);
    headless_dialog_user_press(SETUP_ID_DEMO);
    setup_dialog_run();
    EXPECT_EQ(headless_dialog_state()->x, c.x);
    EXPECT_EQ(headless_dialog_state()->y, c.y);
    EXPECT_TRUE(headless_dialog_state()->topmost);
  }
}

TEST_F(SetupDialogTest, NoDialogKeepsTheDefaults) {
  headless_dialog_available(false);
  setup_dialog_run();
  // Done staying 0 tells a dialog that never ran from one the viewer dismissed, which sets both
  // flags.
  EXPECT_EQ(setup_done, 0);
  EXPECT_EQ(setup_cancelled, 0);
  EXPECT_EQ(display_desc.width, 512);
  EXPECT_EQ(display_desc.height, 384);
  EXPECT_EQ(windowed, 0);

  SetUp();
  headless_display_available(false);  // no display: no dialog either
  setup_dialog_run();
  EXPECT_EQ(headless_dialog_state()->created, 0);
}

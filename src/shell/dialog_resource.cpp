// The configuration dialog "Dlgbox" as its resource defines it: positions
// and sizes in dialog units, controls in template order. The group boxes
// carry WS_GROUP, which makes the three radio groups: resolution, rate, depth.
// The last control, a line of text between the check boxes and the buttons,
// stays empty unless the dialog procedure finds no sound device.
#include "base/dialog_ids.h"
#include "platform/win.h"

namespace {

constexpr DWORD child = WS_CHILD | WS_VISIBLE;
using K = ControlKind;

const DialogControl dlgboxControls[] = {
    {K::PushButton, dialogOk, "ok", 10, 110, 50, 14, child | WS_TABSTOP, 0},
    {K::GroupBox, -1, "res", 7, 9, 84, 60, child | WS_GROUP, 0},
    {K::AutoRadioButton, dialogMode320x200, "320x200 (native)", 11, 19, 71, 10, child, 0},
    {K::AutoRadioButton, dialogMode320x240, "320x240", 11, 32, 56, 10, child, 0},
    {K::AutoRadioButton, dialogMode640x480, "640x480", 11, 45, 68, 10, child, 0},
    {K::AutoRadioButton, dialogMode800x600, "800x600", 11, 57, 73, 10, child, 0},
    {K::GroupBox, -1, "hz", 99, 9, 55, 60, child | WS_GROUP, WS_EX_RIGHT},
    {K::AutoRadioButton, dialogRate44100, "44100", 105, 19, 36, 10, child, 0},
    {K::AutoRadioButton, dialogRate22050, "22050", 105, 32, 46, 10, child, 0},
    {K::AutoRadioButton, dialogRate11025, "11025", 105, 45, 36, 10, child, 0},
    {K::AutoRadioButton, dialogMute, "mute", 105, 57, 31, 10, child, 0},
    {K::GroupBox, -1, "bpp", 65, 73, 89, 25, child | WS_GROUP, 0},
    {K::AutoRadioButton, dialogDepth32, "32", 71, 84, 24, 10, child, 0},
    {K::AutoRadioButton, dialogDepth24, "24", 98, 84, 22, 10, child, 0},
    {K::AutoRadioButton, dialogDepth16, "16", 127, 84, 25, 10, child, 0},
    {K::AutoCheckBox, dialogInterlaced, "interlaced", 11, 77, 47, 10, child | WS_TABSTOP, 0},
    {K::AutoCheckBox, dialogSaveAll, "save`em all", 11, 89, 50, 10, child | WS_TABSTOP, 0},
    {K::PushButton, dialogNop, "nop", 105, 110, 50, 14, child | WS_TABSTOP, 0},
    {K::StaticText, dialogSoundNote, "", 11, 100, 143, 8, child, 0},
};

// Dialog units scale with the font, so another font name or size resizes the whole layout. The
// control count is computed from the array and follows added rows.
const DialogTemplate dlgbox = {
    "Dlgbox", 8, 16, 162, 135, "kelvarin64k_final_inDAwin/tarvose`02", "MS Sans Serif", 4,
    WS_VISIBLE | WS_CAPTION | DS_SETFONT, WS_EX_TOOLWINDOW, dlgboxControls,
    int(sizeof dlgboxControls / sizeof dlgboxControls[0]),
};

}  // namespace

// WinMain opens the dialog by the name "Dlgbox", so the template's name and that call must change
// together.
const DialogTemplate* const dialogResources[] = {&dlgbox};
// Written by hand, unlike the control count: it has to grow with the list above.
const int dialogResourceCount = 1;

// The configuration dialog's control ids, as its resource numbers them
// (shell/dialog_resource.cpp). The dialog procedure acts on them, the
// choices turn into clicks on them, and a backend or a program presses
// "ok" by them; 1006 and 1007 belong to no control. Here, low in the
// layers, so that the shell, every backend and the programs name them
// alike.
#pragma once

enum DialogControlId : int {
    dialogNop = 1000,         // "nop": leave without the show
    dialogMode320x200 = 1001,  // the resolution group, checked at the start
    dialogMode320x240 = 1002,
    dialogSaveAll = 1003,     // "save`em all", a check box, checked at the start
    dialogInterlaced = 1004,  // "interlaced", a check box
    dialogOk = 1005,          // "ok": start the show
    dialogMode640x480 = 1008,
    dialogMode800x600 = 1009,
    dialogRate44100 = 1010,  // the sound rate group, checked at the start
    dialogRate22050 = 1011,
    dialogRate11025 = 1012,
    dialogMute = 1013,
    dialogDepth32 = 1014,  // the colour depth group, checked at the start
    dialogDepth24 = 1015,
    dialogDepth16 = 1016,
    dialogSoundNote = 1017,  // a line of text, empty unless no sound device opens
};

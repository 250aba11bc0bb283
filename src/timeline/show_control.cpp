/*
 * Defines the mailbox, which starts zeroed: no request waiting, no pause.
 */
#include "timeline/show_control.h"

ShowControls showControls;

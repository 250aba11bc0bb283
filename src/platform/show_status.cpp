/*
 * Holds the one ShowStatus that the show's threads share.
 */
#ifndef KELVARIN_SIZE_BUILD
#include "platform/show_status.h"

ShowStatus showStatus;
#endif

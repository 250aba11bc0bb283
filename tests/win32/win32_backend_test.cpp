// The win32 backend's table once installed: every slot is the backend's
// own, or a default the backend keeps on purpose.
#include "platform/backend.h"
#include "platform/win32/win32.h"

#include "../support/backend_slots.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The layer's real threads, sleeping, waiting and lock stay.
TEST(Win32Backend, EverySlotIsFilledByTheBackendOrAKeptDefault) {
    std::string whyNot;
    ASSERT_TRUE(installWin32Backend(WindowOptions{}, whyNot)) << whyNot;
    expectEverySlotProvided(layerThreadSlots());
    closeWin32Backend();
}

}  // namespace

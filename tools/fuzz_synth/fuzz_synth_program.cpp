// Fuzz target: any bytes as an instrument program, rendered by
// renderInstrument as synthrender renders a program file. A malformed
// program may end the render through the synthesizer's fatal error (which
// ends the process with status 1 in the show and the tool); here that exit
// returns to the target instead, so the next input runs. Nothing may be
// read or written outside the program, the work buffers or the sample.
#include "synth/synth.h"

#include <unistd.h>

#include <cfenv>
#include <csetjmp>
#include <cstdlib>
#include <vector>

namespace {

std::jmp_buf fatalReturn;
bool rendering;  // a fatal error now returns to the target

}  // namespace

// The synthesizer's fatal error ends with std::_Exit(1): while a program
// renders, that comes back here; otherwise (libFuzzer's own exits) the
// process ends as asked.
extern "C" void _Exit(int status) noexcept {
    if (rendering) {
        rendering = false;
        std::longjmp(fatalReturn, 1);
    }
    _exit(status);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> work(synthWorkBytes);
    static std::vector<int16_t> sample(synthDefaultLength);
    if (size > 4096) return 0;
    // A copy of exactly the input's length: a read past its end is caught.
    static std::vector<uint8_t> program;
    program.assign(data, data + size);
    // Every input starts from a fresh synthesizer, so a finding replays alone.
    std::fesetenv(FE_DFL_ENV);
    initSynth(work.data());
    if (setjmp(fatalReturn) == 0) {
        rendering = true;
        uint32_t length = renderInstrument(program.data(), uint32_t(program.size()), sample.data(), "fuzz");
        rendering = false;
        if (length > uint32_t(synthDefaultLength)) std::abort();
    }
    std::fesetenv(FE_DFL_ENV);
    return 0;
}

// The stub of a packed program on x86-64 Linux. The executable is this
// code and, after its last loaded byte, the payload packer.cpp made: the
// payload is not loaded by the system (a copy cut short cannot fault the
// loader or the stub), the stub reads it from its own file. It checks the
// file's length, decodes the program into an anonymous memory file, checks
// the program's CRC-32 and executes the memory file with the arguments and
// environment it was given: no file is written anywhere. It uses no C
// library, only system calls, and every failure is one line on the
// standard error and status 127.
//
// The payload's coder and its figures come from the header the packer
// wrote for it (-include): KLV_CODER_CM (else LZMA), KLV_PAYLOAD_BYTES,
// KLV_PAYLOAD_CRC, KLV_PROGRAM_BYTES, KLV_PROGRAM_CRC. Only that coder's
// decoder is linked. The payload's CRC-32 finds any changed byte before
// decoding (a changed last byte of an arithmetic code may decode alike);
// the program's, after, any fault of the decoding.
#include "stub_payload.h"

// The start: the kernel leaves argc, the arguments and the environment on
// the stack; stubMain gets a pointer to them on an aligned stack.
asm(".text\n"
    ".globl _start\n"
    "_start:\n"
    "  xor %ebp, %ebp\n"
    "  mov %rsp, %rdi\n"
    "  and $-16, %rsp\n"
    "  call stubMain\n"
    "  hlt\n");

// The linker's marks of the first loaded address and the end of the loaded
// bytes: the stub is linked as one segment (-N) whose file offsets are its
// addresses less the first, and the payload starts where it ends.
extern "C" const char __executable_start[];
extern "C" const char _edata[];

namespace {

long systemCall(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0, long f = 0) {
    long result;
    register long r10 asm("r10") = d;
    register long r8 asm("r8") = e;
    register long r9 asm("r9") = f;
    asm volatile("syscall"
                 : "=a"(result)
                 : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8), "r"(r9)
                 : "rcx", "r11", "memory");
    return result;
}

constexpr long sysWrite = 1, sysOpen = 2, sysLseek = 8, sysMmap = 9, sysMunmap = 11, sysPread = 17,
               sysMadvise = 28, sysExit = 60, sysFtruncate = 77, sysMemfdCreate = 319, sysExecveat = 322;
constexpr long protReadWrite = 3, mapShared = 1, mapPrivateAnonymous = 0x22, seekEnd = 2, adviseHugePages = 14;
constexpr long memfdCloseOnExec = 1, memfdExec = 0x10, atEmptyPath = 0x1000;
constexpr long errorAccess = -13, errorInvalid = -22;

bool failed(long result) { return result < 0 && result > -4096; }

[[noreturn]] void fail(const char* message, long length) {
    systemCall(sysWrite, 2, long(message), length);
    systemCall(sysExit, 127);
    __builtin_unreachable();
}

// The messages (and the one path the stub opens), first of all the stub's
// bytes (the linker puts the .text.unlikely sections before the rest of
// the code): a copy cut inside the stub's code still has them whole, and
// cannot print bytes that were cut off as NUL bytes. One record of them,
// so that they lie back to back.
#define KLV_TEXT(text) KLV_PROGRAM_NAME ": " text "\n"
#define KLV_MESSAGES(X)                                                                    \
    X(noMemory, "not enough memory to unpack the program")                                 \
    X(cannotReadSelf, "cannot read its own file (/proc/self/exe)")                         \
    X(cutShort, "the file is cut short: it cannot be unpacked")                            \
    X(damaged, "the file is damaged: it cannot be unpacked")                               \
    X(noExecutableMemoryFiles, "this system forbids running memory files (the setting vm.memfd_noexec)") \
    X(noMemoryFile, "cannot make a memory file")                                           \
    X(cannotRun, "cannot run the unpacked program")
#define KLV_FIELD(name, text) char name[sizeof KLV_TEXT(text)];
#define KLV_VALUE(name, text) KLV_TEXT(text),
struct Messages {
    char self[sizeof "/proc/self/exe"];
    KLV_MESSAGES(KLV_FIELD)
};
[[gnu::section(".text.unlikely.messages")]] constexpr Messages messages = {"/proc/self/exe", KLV_MESSAGES(KLV_VALUE)};

#define KLV_FAIL(name) fail(messages.name, sizeof messages.name - 1)

// Zeroed memory of its own, or the stub ends. In large pages where the
// system has them: the context-mixing model's tables are tens of
// megabytes read at random, and with small pages most of the decoding
// time goes to finding the pages (three times as long on the show).
uint8_t* memory(size_t bytes) {
    long mapped = systemCall(sysMmap, 0, long(bytes), protReadWrite, mapPrivateAnonymous, -1, 0);
    if (failed(mapped)) KLV_FAIL(noMemory);
    systemCall(sysMadvise, mapped, long(bytes), adviseHugePages);
    return reinterpret_cast<uint8_t*>(mapped);
}

}  // namespace

extern "C" [[noreturn]] void stubMain(long* stack) {
    long argc = stack[0];
    char** argv = reinterpret_cast<char**>(stack + 1);
    char** envp = argv + argc + 1;
    const size_t size = KLV_PROGRAM_BYTES;

    // The payload, from the stub's own file, which must end where it does.
    long self = systemCall(sysOpen, long(messages.self), 0);
    if (failed(self)) KLV_FAIL(cannotReadSelf);
    const long payloadAt = long(_edata - __executable_start);
    long fileBytes = systemCall(sysLseek, self, 0, seekEnd);
    if (fileBytes < payloadAt + KLV_PAYLOAD_BYTES) KLV_FAIL(cutShort);
    if (fileBytes != payloadAt + KLV_PAYLOAD_BYTES) KLV_FAIL(damaged);
    uint8_t* payload = memory(KLV_PAYLOAD_BYTES);
    for (long done = 0; done < KLV_PAYLOAD_BYTES;) {
        long n = systemCall(sysPread, self, long(payload + done), KLV_PAYLOAD_BYTES - done, payloadAt + done);
        if (n <= 0) KLV_FAIL(cannotReadSelf);
        done += n;
    }
    if (stubCrc32(payload, KLV_PAYLOAD_BYTES) != KLV_PAYLOAD_CRC) KLV_FAIL(damaged);

    // The memory file, executable: older kernels know no MFD_EXEC (all their
    // memory files are), and where the system forbids executable ones it
    // refuses the flag.
    long file = systemCall(sysMemfdCreate, long(KLV_PROGRAM_NAME), memfdCloseOnExec | memfdExec);
    if (file == errorInvalid) file = systemCall(sysMemfdCreate, long(KLV_PROGRAM_NAME), memfdCloseOnExec);
    if (file == errorAccess) KLV_FAIL(noExecutableMemoryFiles);
    if (failed(file) || failed(systemCall(sysFtruncate, file, long(size)))) KLV_FAIL(noMemoryFile);
    long mapped = systemCall(sysMmap, 0, long(size), protReadWrite, mapShared, file, 0);
    if (failed(mapped)) KLV_FAIL(noMemory);
    uint8_t* program = reinterpret_cast<uint8_t*>(mapped);

#if KLV_CODER_CM
    cm::Settings settings;
    if (!cm::readSettings(payload, settings) ||
        !cm::decode(payload, KLV_PAYLOAD_BYTES, memory(cm::workspaceBytes(settings)), program, size))
        KLV_FAIL(damaged);
#else
    LzmaProperties properties;
    size_t written = 0;
    if (!lzmaReadProperties(payload[0], properties) ||
        lzmaDecode(properties, reinterpret_cast<uint16_t*>(memory(lzmaWorkspaceWords(properties) * 2)), payload + 1,
                   KLV_PAYLOAD_BYTES - 1, program, size, &written) != lzmaDone ||
        written != size)
        KLV_FAIL(damaged);
#endif
    x86BranchesDecode(program, size);
    if (stubCrc32(program, size) != KLV_PROGRAM_CRC) KLV_FAIL(damaged);
    systemCall(sysMunmap, mapped, long(size));
    long result = systemCall(sysExecveat, file, long(""), long(argv), long(envp), atEmptyPath);
    if (result == errorAccess) KLV_FAIL(noExecutableMemoryFiles);
    KLV_FAIL(cannotRun);
}

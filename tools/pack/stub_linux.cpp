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

// Every system call through one routine: the number and up to five
// arguments come in an ordinary call's registers (rdi, then rsi, rdx, rcx,
// r8, r9) and move to the kernel's (rax, then rdi, rsi, rdx, r10, r8); the
// sixth argument, mmap's offset, is always 0 here. A call site loads only
// the arguments its call has (a system call written inline would set all
// six each time). The declarations below give the routine one name per
// count of arguments.
asm(".text\n"
    "klvSystemCall:\n"
    "  mov %rdi, %rax\n"
    "  mov %rsi, %rdi\n"
    "  mov %rdx, %rsi\n"
    "  mov %rcx, %rdx\n"
    "  mov %r8, %r10\n"
    "  mov %r9, %r8\n"
    "  xor %r9d, %r9d\n"
    "  syscall\n"
    "  ret\n");
long systemCall(long number, long a) asm("klvSystemCall");
long systemCall(long number, long a, long b) asm("klvSystemCall");
long systemCall(long number, long a, long b, long c) asm("klvSystemCall");
long systemCall(long number, long a, long b, long c, long d) asm("klvSystemCall");
long systemCall(long number, long a, long b, long c, long d, long e) asm("klvSystemCall");

namespace {

constexpr long sysWrite = 1, sysOpen = 2, sysLseek = 8, sysMmap = 9, sysMunmap = 11, sysPread = 17,
               sysMadvise = 28, sysExit = 60, sysFtruncate = 77, sysMemfdCreate = 319, sysExecveat = 322;
constexpr long protReadWrite = 3, mapShared = 1, mapPrivateAnonymous = 0x22, seekEnd = 2, adviseHugePages = 14;
constexpr long memfdCloseOnExec = 1, memfdExec = 0x10, atEmptyPath = 0x1000;
constexpr long errorAccess = -13, errorInvalid = -22;

bool failed(long result) { return result < 0 && result > -4096; }

// The messages (and the one path the stub opens), first of all the stub's
// bytes (the linker puts the .text.unlikely sections before the rest of
// the code): a copy cut inside the stub's code still has them whole, and
// cannot print bytes that were cut off as NUL bytes. One record of them,
// so that they lie back to back; the program's name is there once, before
// them, and each ends its line.
#define KLV_MESSAGES(X)                                                                    \
    X(noMemory, "not enough memory to unpack the program")                                 \
    X(cannotReadSelf, "cannot read its own file (/proc/self/exe)")                         \
    X(cutShort, "the file is cut short: it cannot be unpacked")                            \
    X(damaged, "the file is damaged: it cannot be unpacked")                               \
    X(noExecutableMemoryFiles, "this system forbids running memory files (the setting vm.memfd_noexec)") \
    X(noMemoryFile, "cannot make a memory file")                                           \
    X(cannotRun, "cannot run the unpacked program")
#define KLV_FIELD(name, text) char name[sizeof text "\n"];
#define KLV_VALUE(name, text) text "\n",
struct Messages {
    char self[sizeof "/proc/self/exe"];
    char prefix[sizeof KLV_PROGRAM_NAME ": "];
    KLV_MESSAGES(KLV_FIELD)
};
[[gnu::section(".text.unlikely.messages")]] constexpr Messages messages = {"/proc/self/exe", KLV_PROGRAM_NAME ": ",
                                                                            KLV_MESSAGES(KLV_VALUE)};

// One line on the standard error, the program's name and the message (up
// to its line's end), and status 127.
[[noreturn]] void fail(const char* message) {
    systemCall(sysWrite, 2, long(messages.prefix), sizeof messages.prefix - 1);
    long length = 1;
    while (message[length - 1] != '\n') ++length;
    systemCall(sysWrite, 2, long(message), length);
    systemCall(sysExit, 127);
    __builtin_unreachable();
}

#define KLV_FAIL(name) fail(messages.name)

// Zeroed memory of its own, or the stub ends. In large pages where the
// system has them: the context-mixing model's tables are tens of
// megabytes read at random, and with small pages most of the decoding
// time goes to finding the pages (three times as long on the show).
uint8_t* memory(size_t bytes) {
    long mapped = systemCall(sysMmap, 0, long(bytes), protReadWrite, mapPrivateAnonymous, -1);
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
    long mapped = systemCall(sysMmap, 0, long(size), protReadWrite, mapShared, file);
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
    stubUnfilter(program, size);
    if (stubCrc32(program, size) != KLV_PROGRAM_CRC) KLV_FAIL(damaged);
    systemCall(sysMunmap, mapped, long(size));
    long result = systemCall(sysExecveat, file, long(""), long(argv), long(envp), atEmptyPath);
    if (result == errorAccess) KLV_FAIL(noExecutableMemoryFiles);
    KLV_FAIL(cannotRun);
}

// The stub of a packed program on x86-64 Linux: the whole executable is
// this code and the payload packer.cpp made (KLV_PAYLOAD, linked in below).
// It decodes the program into an anonymous memory file and executes that
// file with the arguments and environment it was given: no file is
// written anywhere. It uses no C library, only system calls.
#include "lzma_decoder.h"
#include "x86_branches.h"

#ifndef KLV_PAYLOAD
#error "KLV_PAYLOAD names the payload file"
#endif
#ifndef KLV_PROGRAM_NAME
#define KLV_PROGRAM_NAME "program"
#endif

// The payload as bytes of the program's read-only data.
asm(".section .rodata\n"
    ".globl klvPayload\n"
    "klvPayload:\n"
    ".incbin \"" KLV_PAYLOAD "\"\n"
    ".globl klvPayloadEnd\n"
    "klvPayloadEnd:\n"
    ".previous\n");
extern "C" const uint8_t klvPayload[];
extern "C" const uint8_t klvPayloadEnd[];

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

constexpr long sysWrite = 1, sysMmap = 9, sysMunmap = 11, sysExit = 60, sysFtruncate = 77, sysMemfdCreate = 319,
               sysExecveat = 322;
constexpr long protReadWrite = 3, mapShared = 1, memfdCloseOnExec = 1, atEmptyPath = 0x1000;

[[noreturn]] void fail(const char* message, long length) {
    systemCall(sysWrite, 2, long(message), length);
    systemCall(sysExit, 127);
    __builtin_unreachable();
}

#define KLV_FAIL(text) fail(KLV_PROGRAM_NAME ": " text "\n", sizeof(KLV_PROGRAM_NAME ": " text "\n") - 1)

// Enough for every lc + lp up to 4, which is all the packer makes.
uint16_t workspace[2048 + (0x300 << 4)];

}  // namespace

extern "C" [[noreturn]] void stubMain(long* stack) {
    long argc = stack[0];
    char** argv = reinterpret_cast<char**>(stack + 1);
    char** envp = argv + argc + 1;

    const uint8_t* payload = klvPayload;
    uint32_t size = uint32_t(payload[0]) | uint32_t(payload[1]) << 8 | uint32_t(payload[2]) << 16 |
                    uint32_t(payload[3]) << 24;
    LzmaProperties properties;
    if (!lzmaReadProperties(payload[4], properties) ||
        lzmaWorkspaceWords(properties) > sizeof workspace / sizeof workspace[0])
        KLV_FAIL("the packed program is damaged");

    long file = systemCall(sysMemfdCreate, long(KLV_PROGRAM_NAME), memfdCloseOnExec);
    if (file < 0 || systemCall(sysFtruncate, file, long(size)) < 0) KLV_FAIL("cannot make a memory file");
    long mapped = systemCall(sysMmap, 0, long(size), protReadWrite, mapShared, file, 0);
    if (mapped < 0 && mapped > -4096) KLV_FAIL("cannot map a memory file");
    uint8_t* program = reinterpret_cast<uint8_t*>(mapped);
    size_t written = 0;
    if (lzmaDecode(properties, workspace, payload + 5, size_t(klvPayloadEnd - payload - 5), program, size,
                   &written) != lzmaDone ||
        written != size)
        KLV_FAIL("the packed program is damaged");
    x86BranchesDecode(program, size);
    systemCall(sysMunmap, mapped, long(size));
    systemCall(sysExecveat, file, long(""), long(argv), long(envp), atEmptyPath);
    KLV_FAIL("cannot run the unpacked program");
}

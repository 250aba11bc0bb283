// The stub of a packed program on 64-bit Windows. The executable is this
// small PE image and, after its last section in the file, the payload
// packer.cpp made: the payload is not part of any section (a copy cut
// short cannot fault the system's loader or the stub), the stub reads it
// from its own file. It checks the file's length and the payload's CRC-32,
// decodes the program into memory of its own, checks the program's CRC-32,
// lays the program's sections out at the program's own fixed address
// (it has no relocations), resolves its imports by name (or ordinal)
// through LoadLibraryA and GetProcAddress, registers its exception table
// and calls its entry point: no file is written anywhere. The program runs
// in the stub's process, so its command line, environment, standard
// handles and current directory are the ones the stub was started with.
//
// It uses no C library, only kernel32, and every failure is one line,
// on the standard error when that leads somewhere and in a message box
// otherwise, and status 127.
//
// The payload's coder and its figures come from the header the packer
// wrote for it (-include), as for the Linux stub: KLV_CODER_CM (else
// LZMA), KLV_PAYLOAD_BYTES, KLV_PAYLOAD_CRC, KLV_PROGRAM_BYTES,
// KLV_PROGRAM_CRC. Only that coder's decoder is linked.
#include "stub_payload.h"

#include <windows.h>

// The compiler may turn a loop or a structure copy into these calls; there
// is no C library to provide them. Written as plain loops, which
// -fno-tree-loop-distribute-patterns keeps from becoming calls themselves.
extern "C" void* memset(void* to, int value, size_t size) {
    auto* bytes = static_cast<uint8_t*>(to);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(value);
    return to;
}

extern "C" void* memcpy(void* to, const void* from, size_t size) {
    auto* out = static_cast<uint8_t*>(to);
    auto* in = static_cast<const uint8_t*>(from);
    for (size_t i = 0; i < size; ++i) out[i] = in[i];
    return to;
}

namespace {

#define KLV_TEXT(text) KLV_PROGRAM_NAME ": " text
#define KLV_MESSAGES(X)                                                               \
    X(noMemory, "not enough memory to unpack the program")                            \
    X(cannotReadSelf, "cannot read its own file")                                     \
    X(cutShort, "the file is cut short: it cannot be unpacked")                       \
    X(damaged, "the file is damaged: it cannot be unpacked")                          \
    X(cannotPlace, "cannot place the unpacked program at its address in memory")      \
    X(missingLibrary, "a system library the program needs is missing: ")             \
    X(missingRoutine, "a routine the program needs is missing from a system library: ")
#define KLV_FIELD(name, text) char name[sizeof KLV_TEXT(text)];
#define KLV_VALUE(name, text) KLV_TEXT(text),
struct Messages {
    KLV_MESSAGES(KLV_FIELD)
    char user32[sizeof "user32.dll"];
    char messageBox[sizeof "MessageBoxA"];
};
constexpr Messages messages = {KLV_MESSAGES(KLV_VALUE) "user32.dll", "MessageBoxA"};

// A line on the standard error when it leads to a console, a file or a
// pipe; else in a message box (a program started from the desktop has no
// console). `name`, when given, is put after the text (a library's or a
// routine's name from the program).
[[noreturn]] void fail(const char* text, const char* name = nullptr) {
    char line[512];
    size_t length = 0;
    const char* parts[] = {text, name, "\r\n"};
    for (const char* part : parts)
        for (; part && *part && length < sizeof line - 1; ++part) line[length++] = *part;
    line[length] = '\0';
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written;
    if (error && error != INVALID_HANDLE_VALUE && GetFileType(error) != FILE_TYPE_UNKNOWN) {
        WriteFile(error, line, DWORD(length), &written, nullptr);
    } else {
        line[length - 2] = '\0';
        using MessageBoxRoutine = int(WINAPI*)(HWND, const char*, const char*, UINT);
        HMODULE user = LoadLibraryA(messages.user32);
        auto box = user ? reinterpret_cast<MessageBoxRoutine>(
                              reinterpret_cast<void*>(GetProcAddress(user, messages.messageBox)))
                        : nullptr;
        if (box) box(nullptr, line, KLV_PROGRAM_NAME, MB_OK | MB_ICONERROR);
    }
    ExitProcess(127);
}

#define KLV_FAIL(name, ...) fail(messages.name, ##__VA_ARGS__)

uint8_t* memory(size_t bytes) {
    void* block = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!block) KLV_FAIL(noMemory);
    return static_cast<uint8_t*>(block);
}

// Where the payload starts: the end of the stub's last section in its file.
uint64_t payloadOffset() {
    auto* base = reinterpret_cast<const uint8_t*>(GetModuleHandleA(nullptr));
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    uint64_t end = nt->OptionalHeader.SizeOfHeaders;
    for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i)
        if (section[i].SizeOfRawData && section[i].PointerToRawData + section[i].SizeOfRawData > end)
            end = section[i].PointerToRawData + section[i].SizeOfRawData;
    return end;
}

// The payload, from the stub's own file, which must end where it does.
wchar_t selfPath[32768];  // the longest path the system has

uint8_t* readPayload() {
    DWORD length = GetModuleFileNameW(nullptr, selfPath, 32768);
    if (length == 0 || length >= 32768) KLV_FAIL(cannotReadSelf);
    HANDLE self = CreateFileW(selfPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER fileBytes;
    if (self == INVALID_HANDLE_VALUE || !GetFileSizeEx(self, &fileBytes)) KLV_FAIL(cannotReadSelf);
    const uint64_t at = payloadOffset();
    if (uint64_t(fileBytes.QuadPart) < at + KLV_PAYLOAD_BYTES) KLV_FAIL(cutShort);
    if (uint64_t(fileBytes.QuadPart) != at + KLV_PAYLOAD_BYTES) KLV_FAIL(damaged);
    uint8_t* payload = memory(KLV_PAYLOAD_BYTES);
    LARGE_INTEGER start;
    start.QuadPart = LONGLONG(at);
    if (!SetFilePointerEx(self, start, nullptr, FILE_BEGIN)) KLV_FAIL(cannotReadSelf);
    for (DWORD done = 0; done < KLV_PAYLOAD_BYTES;) {
        DWORD n = 0;
        if (!ReadFile(self, payload + done, DWORD(KLV_PAYLOAD_BYTES - done), &n, nullptr) || n == 0)
            KLV_FAIL(cannotReadSelf);
        done += n;
    }
    CloseHandle(self);
    if (stubCrc32(payload, KLV_PAYLOAD_BYTES) != KLV_PAYLOAD_CRC) KLV_FAIL(damaged);
    return payload;
}

// The program's image at its own address: its headers, then each section
// at its place (the rest of the memory is zero, as the loader leaves it).
// The program is the packer's input, checked by its CRC-32; what is read
// from it here is still kept inside its bytes, so that an image the
// packer should not have taken is refused, not followed out of bounds.
uint8_t* layOut(const uint8_t* file, size_t size) {
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file);
    if (size < sizeof *dos || dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew < 0 ||
        size_t(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64) > size)
        KLV_FAIL(damaged);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(file + dos->e_lfanew);
    const IMAGE_OPTIONAL_HEADER64& optional = nt->OptionalHeader;
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->FileHeader.Machine != IMAGE_FILE_MACHINE_AMD64 ||
        optional.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC || optional.SizeOfHeaders > size ||
        reinterpret_cast<const uint8_t*>(section + nt->FileHeader.NumberOfSections) > file + size)
        KLV_FAIL(damaged);
    auto* image = static_cast<uint8_t*>(VirtualAlloc(reinterpret_cast<void*>(optional.ImageBase), optional.SizeOfImage,
                                                     MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
    if (!image || image != reinterpret_cast<uint8_t*>(optional.ImageBase)) KLV_FAIL(cannotPlace);
    memcpy(image, file, optional.SizeOfHeaders);
    for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
        const IMAGE_SECTION_HEADER& s = section[i];
        uint32_t bytes = s.SizeOfRawData < s.Misc.VirtualSize ? s.SizeOfRawData : s.Misc.VirtualSize;
        if (uint64_t(s.PointerToRawData) + bytes > size || uint64_t(s.VirtualAddress) + bytes > optional.SizeOfImage)
            KLV_FAIL(damaged);
        memcpy(image + s.VirtualAddress, file + s.PointerToRawData, bytes);
    }
    return image;
}

// Each imported library loaded and each routine's address written into
// its slot of the import address table.
void resolveImports(uint8_t* image) {
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS64*>(image + reinterpret_cast<IMAGE_DOS_HEADER*>(image)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!directory.VirtualAddress) return;
    for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(image + directory.VirtualAddress);
         library->Name; ++library) {
        const char* libraryName = reinterpret_cast<const char*>(image + library->Name);
        HMODULE module = LoadLibraryA(libraryName);
        if (!module) KLV_FAIL(missingLibrary, libraryName);
        auto* slot = reinterpret_cast<IMAGE_THUNK_DATA64*>(image + library->FirstThunk);
        auto* name = reinterpret_cast<IMAGE_THUNK_DATA64*>(
            image + (library->OriginalFirstThunk ? library->OriginalFirstThunk : library->FirstThunk));
        for (; name->u1.AddressOfData; ++slot, ++name) {
            const char* routineName;
            if (IMAGE_SNAP_BY_ORDINAL64(name->u1.Ordinal))
                routineName = reinterpret_cast<const char*>(IMAGE_ORDINAL64(name->u1.Ordinal));
            else
                routineName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(image + name->u1.AddressOfData)->Name;
            FARPROC routine = GetProcAddress(module, routineName);
            if (!routine)
                KLV_FAIL(missingRoutine, IMAGE_SNAP_BY_ORDINAL64(name->u1.Ordinal) ? libraryName : routineName);
            slot->u1.Function = reinterpret_cast<ULONGLONG>(routine);
        }
    }
}

}  // namespace

extern "C" [[noreturn]] void stubEntry() {
    const size_t size = KLV_PROGRAM_BYTES;
    uint8_t* payload = readPayload();
    uint8_t* program = memory(size);
    // The decoder's tables (tens of megabytes for the context-mixing
    // model) are given back before the program runs.
#if KLV_CODER_CM
    cm::Settings settings;
    if (!cm::readSettings(payload, settings)) KLV_FAIL(damaged);
    uint8_t* workspace = memory(cm::workspaceBytes(settings));
    if (!cm::decode(payload, KLV_PAYLOAD_BYTES, workspace, program, size)) KLV_FAIL(damaged);
#else
    LzmaProperties properties;
    size_t written = 0;
    if (!lzmaReadProperties(payload[0], properties)) KLV_FAIL(damaged);
    uint8_t* workspace = memory(lzmaWorkspaceWords(properties) * 2);
    if (lzmaDecode(properties, reinterpret_cast<uint16_t*>(workspace), payload + 1, KLV_PAYLOAD_BYTES - 1, program,
                   size, &written) != lzmaDone ||
        written != size)
        KLV_FAIL(damaged);
#endif
    VirtualFree(workspace, 0, MEM_RELEASE);
    stubUnfilter(program, size);
    if (stubCrc32(program, size) != KLV_PROGRAM_CRC) KLV_FAIL(damaged);

    uint8_t* image = layOut(program, size);
    resolveImports(image);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS64*>(image + reinterpret_cast<IMAGE_DOS_HEADER*>(image)->e_lfanew);
    // The exception table, so that the system can walk the program's stack
    // (a fault inside it is then reported as the program's, not as a stack
    // it cannot read).
    const IMAGE_DATA_DIRECTORY& exceptions = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXCEPTION];
    if (exceptions.Size)
        RtlAddFunctionTable(reinterpret_cast<RUNTIME_FUNCTION*>(image + exceptions.VirtualAddress),
                            DWORD(exceptions.Size / sizeof(RUNTIME_FUNCTION)), DWORD64(image));
    VirtualFree(program, 0, MEM_RELEASE);
    VirtualFree(payload, 0, MEM_RELEASE);
    auto entry = reinterpret_cast<void (*)()>(image + nt->OptionalHeader.AddressOfEntryPoint);
    entry();
    ExitProcess(0);
}

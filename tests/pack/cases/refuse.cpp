// Runs a program with one system call refused, as a kernel that forbids it
// would: refuse CALL ERRNO PROGRAM [ARGUMENT...]. CALL is memfd_create,
// memfd_create_exec (only with MFD_EXEC, as a kernel that does not know the
// flag), ftruncate, mmap, execveat or none; ERRNO one of EPERM, ENOSYS,
// EINVAL, ENOMEM, EACCES. A seccomp filter answers the call with the error
// for this process and what it executes. When PROGRAM itself cannot be
// executed, one line says why and the status is 126.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

struct Name {
    const char* name;
    long value;
};

const Name calls[] = {{"memfd_create", SYS_memfd_create}, {"memfd_create_exec", SYS_memfd_create},
                      {"ftruncate", SYS_ftruncate},       {"mmap", SYS_mmap},
                      {"execveat", SYS_execveat},         {"none", -1}};
const Name errors[] = {{"EPERM", EPERM}, {"ENOSYS", ENOSYS}, {"EINVAL", EINVAL}, {"ENOMEM", ENOMEM}, {"EACCES", EACCES}};

long find(const Name* names, size_t count, const char* name) {
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(names[i].name, name) == 0) return long(i);
    return -1;
}

constexpr unsigned memfdExec = 0x10;

}  // namespace

int main(int argc, char** argv) {
    long call = argc > 3 ? find(calls, sizeof calls / sizeof calls[0], argv[1]) : -1;
    long error = argc > 3 ? find(errors, sizeof errors / sizeof errors[0], argv[2]) : -1;
    if (call < 0 || (error < 0 && calls[call].value >= 0)) {
        std::fprintf(stderr, "usage: refuse CALL ERRNO PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    if (calls[call].value >= 0) {
        bool onlyExec = std::strcmp(calls[call].name, "memfd_create_exec") == 0;
        // Instructions 6 and 7 refuse and allow; the flags are memfd_create's
        // second argument (its low half).
        sock_filter program[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 5),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(calls[call].value), 0, 3),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
            BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, memfdExec, 0, uint8_t(onlyExec ? 1 : 0)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | unsigned(errors[error].value)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog filter = {sizeof program / sizeof program[0], program};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
            std::perror("refuse: cannot install the filter");
            return 2;
        }
    }
    execv(argv[3], argv + 3);
    std::fprintf(stderr, "refuse: cannot execute %s: %s\n", argv[3], std::strerror(errno));
    return 126;
}

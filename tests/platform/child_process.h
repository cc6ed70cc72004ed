#pragma once
// Test helpers that act in a forked child: as another user (nobody, when the
// test may switch users, else as itself), or in a private mount namespace.
// The child's status is its answer; nothing of it outlives the call.

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace testsupport {

// The exit status of body run in a forked child; -1 when it could not run or
// did not end by itself.
inline int InChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        int status = 99;
        try {
            status = body();
        } catch (...) {
        }
        std::fflush(nullptr);
        ::_exit(status);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether AsAnotherUser really is another user.
inline bool CanSwitchUser() { return ::geteuid() == 0; }

// body as user nobody (when this process may switch users), in a child.
inline int AsAnotherUser(const std::function<int()>& body) {
    // Looked up before the fork: a child of a threaded process keeps to plain calls.
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
    const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
    return InChild([&body, uid, gid] {
        if (CanSwitchUser() && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) return 98;
        return body();
    });
}

// Mounts a private (0700) tmpfs of the given size on folder in a private mount namespace of
// the calling process (a forked child); false where mounting is not allowed.
inline bool MountSmallTmpfs(const std::string& folder, const std::string& size) {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0700").c_str()) == 0;
}

}  // namespace testsupport

#pragma once
// A POSIX file descriptor closed when it goes out of scope, so every early return
// releases it.
#include <cerrno>
#include <utility>

#include <unistd.h>

namespace zelvio {

class Descritor {
public:
    explicit Descritor(int fd = -1) : fd_(fd) {}
    Descritor(Descritor&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Descritor& operator=(Descritor&& o) noexcept {
        if (this != &o) {
            fechar();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    ~Descritor() { fechar(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    // Closes now; answers the close's errno (a late write error can show up here), 0 when
    // it went well or nothing was open.
    int fechar() {
        if (fd_ < 0) return 0;
        const int r = ::close(fd_);
        fd_ = -1;
        return r == 0 ? 0 : errno;
    }

private:
    int fd_;
};

}  // namespace zelvio

#pragma once
// Serve mode's UI thread: the main thread runs queued tasks one at a time, as the
// window's event loop does, so inline commands never overlap.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace zelvio {

class LacoDeTarefas {
public:
    void postar(std::function<void()> t) {
        {
            std::lock_guard l(m_);
            fila_.push_back(std::move(t));
        }
        cv_.notify_one();
    }
    void sair(int codigo) {
        postar([this, codigo] {
            codigo_ = codigo;
            parar_ = true;
        });
    }
    int rodar() {
        while (!parar_) {
            std::function<void()> t;
            {
                std::unique_lock l(m_);
                cv_.wait(l, [this] { return !fila_.empty(); });
                t = std::move(fila_.front());
                fila_.pop_front();
            }
            t();
        }
        return codigo_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> fila_;
    bool parar_ = false;
    int codigo_ = 0;
};

}  // namespace zelvio

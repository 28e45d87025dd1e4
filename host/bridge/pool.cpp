#include "bridge/pool.hpp"

namespace zelvio {

Pool::Pool(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { laco(); });
}

Pool::~Pool() {
    {
        std::lock_guard lock(mutex_);
        parar_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
}

void Pool::postar(std::function<void()> tarefa) {
    {
        std::lock_guard lock(mutex_);
        fila_.push_back(std::move(tarefa));
    }
    cv_.notify_one();
}

void Pool::laco() {
    for (;;) {
        std::function<void()> tarefa;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return parar_ || !fila_.empty(); });
            if (fila_.empty()) return;
            tarefa = std::move(fila_.front());
            fila_.pop_front();
        }
        tarefa();
    }
}

// Pools live for the whole process; they are leaked on purpose so that no thread is
// joined during static destruction while a handler still runs.
Pool& Pool::workers() {
    static Pool* p = new Pool(std::max(4u, std::thread::hardware_concurrency()));
    return *p;
}

Pool& Pool::bloqueante() {
    static Pool* p = new Pool(32);
    return *p;
}

}  // namespace zelvio

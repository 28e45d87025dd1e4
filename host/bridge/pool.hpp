#pragma once
// A fixed set of threads taking tasks from one queue.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zelvio {

class Pool {
public:
    explicit Pool(unsigned threads);
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    void postar(std::function<void()> tarefa);

    static Pool& workers();    // short tasks (database, downloads)
    static Pool& bloqueante(); // slow blocking I/O (printing, serial, listing tools)

private:
    void laco();
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> fila_;
    std::vector<std::thread> threads_;
    bool parar_ = false;
};

}  // namespace zelvio

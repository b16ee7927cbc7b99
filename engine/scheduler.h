// Runs, once per frame, the actions, per-frame updates and timers of every node that has any
// (in that order, each pass in the order the nodes first asked for work). Owned by the director;
// nodes find it through Scheduler::current().
#pragma once

#include <cstddef>
#include <vector>

namespace zb {

class Node;

class Scheduler {
  public:
    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    static Scheduler* current();

    void tick(float dt);
    void add(Node* node);
    void remove(Node* node);
    size_t size() const;

  private:
    std::vector<Node*> nodes_;
    bool ticking_ = false;
    Scheduler* previous_ = nullptr;
};

}  // namespace zb

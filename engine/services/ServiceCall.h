// Handle on one online-services call: its continuation runs on the main thread at a Drain, with
// the call's ServiceResult. A call can also be made already finished (refused before sending).
#pragma once

#include "engine/core/Task.h"
#include "engine/core/Tasks.h"
#include "engine/services/ServiceResult.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace bm {

template <typename T>
class ServiceCall {
public:
    using Continuation = std::function<void(ServiceResult<T>&)>;

    ServiceCall() = default;

    static ServiceCall FromTask(Task<ServiceResult<T>> task) {
        ServiceCall call;
        call.task_ = std::move(task);
        return call;
    }
    // A call decided without a request; its continuation still waits for the next Drain, so
    // callers see one order of events whatever the outcome.
    static ServiceCall Completed(Tasks& tasks, ServiceResult<T> result) {
        ServiceCall call;
        call.tasks_ = &tasks;
        call.ready_ = std::make_shared<ServiceResult<T>>(std::move(result));
        return call;
    }

    bool IsValid() const { return task_.IsValid() || ready_ != nullptr; }

    // One continuation per call. Work that threw or was dropped arrives as a failure.
    void Then(Continuation continuation) {
        if (!continuation) return;
        if (ready_) {
            tasks_->Post([ready = ready_, continuation = std::move(continuation)] { continuation(*ready); });
            return;
        }
        task_.Then([continuation = std::move(continuation)](TaskResult<ServiceResult<T>>& result) {
            if (result.Ok()) {
                continuation(result.Value());
            } else {
                ServiceResult<T> failed = ServiceResult<T>::Failure(result.ErrorMessage());
                continuation(failed);
            }
        });
    }

private:
    Task<ServiceResult<T>> task_;
    Tasks* tasks_ = nullptr;
    std::shared_ptr<ServiceResult<T>> ready_;
};

}  // namespace bm

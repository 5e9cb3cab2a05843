#pragma once

#include <atomic>
#include <memory>

namespace Ostrolux
{

// A token that reports whether its source was cancelled. An empty (default) token is never
// cancelled. Copies share the source's flag.
class VCancellationToken
{
public:
    VCancellationToken() = default;

    bool IsCancellationRequested() const { return Flag != nullptr && Flag->load(); }

private:
    friend class VCancellationTokenSource;
    explicit VCancellationToken(std::shared_ptr<const std::atomic<bool>> flag) : Flag(std::move(flag)) {}

    std::shared_ptr<const std::atomic<bool>> Flag;
};

// The owner's side: Cancel trips every token taken from the current flag; Reset starts a fresh
// flag for tokens taken afterwards (tokens taken before stay cancelled). Cancel and
// IsCancellationRequested may race freely with the tokens; Reset and GetToken are called by the
// owner only, one call at a time.
class VCancellationTokenSource
{
public:
    VCancellationTokenSource() : Flag(std::make_shared<std::atomic<bool>>(false)) {}

    void Cancel() { Flag->store(true); }
    void Reset() { Flag = std::make_shared<std::atomic<bool>>(false); }
    bool IsCancellationRequested() const { return Flag->load(); }
    VCancellationToken GetToken() const { return VCancellationToken(Flag); }

private:
    std::shared_ptr<std::atomic<bool>> Flag;
};

} // namespace Ostrolux

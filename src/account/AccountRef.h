#pragma once
// A hold on one part of the account (AccountSession, AccountOperations,
// LocationCatalogue) that knows when the account is gone, as a QPointer
// knows of a QObject: a view-model keeps the part it calls and includes
// only that part's header.

#include <memory>

namespace tarvex {

template<typename Part>
class AccountRef {
public:
    AccountRef() = default;
    AccountRef(Part* part) : part_(part), alive_(part ? part->alive() : std::weak_ptr<const bool>()) {}

    // Null once the account is destroyed.
    Part* get() const { return alive_.expired() ? nullptr : part_; }
    Part* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    Part* part_ = nullptr;
    std::weak_ptr<const bool> alive_;
};

} // namespace tarvex

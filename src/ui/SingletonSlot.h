#pragma once
// Where the state objects of the lower folders are found. The root hands each
// slot its instance (or a factory for the ones made at first use) before QML
// loads, and every view-model's default constructor takes its state objects
// from here; a file includes the slot and the header of each object it takes.

#include <QQmlEngine>

#include <functional>

namespace tarvex {

// Holds what a singleton resolves to: a ready instance or a factory run once.
template<typename T>
class SingletonSlot {
public:
    static void set(T* instance) { instance_() = instance; }
    // A new factory forgets the instance an earlier one made.
    static void setFactory(std::function<T*()> factory)
    {
        instance_() = nullptr;
        factory_() = std::move(factory);
    }
    static T* get()
    {
        if (!instance_() && factory_())
            instance_() = factory_()();
        return instance_();
    }
    static T* create(QQmlEngine*, QJSEngine*)
    {
        T* obj = get();
        Q_ASSERT(obj);
        QQmlEngine::setObjectOwnership(obj, QQmlEngine::CppOwnership);
        return obj;
    }

private:
    static T*& instance_()
    {
        static T* p = nullptr;
        return p;
    }
    static std::function<T*()>& factory_()
    {
        static std::function<T*()> f;
        return f;
    }
};

} // namespace tarvex

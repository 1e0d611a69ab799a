#pragma once

// An owning reference to a GObject or to one of WebKit's reference-counted boxed types. Copies
// take a reference, destruction drops one; `adopt` takes over a reference the caller already
// owns (what a `_new` or `_finish` function returns).

#include <webkit/webkit.h>

#include <utility>

namespace lumora {

template<typename T>
struct GRefTraits {
    static T* ref(T* object) { return static_cast<T*>(g_object_ref(object)); }
    static void unref(T* object) { g_object_unref(object); }
};

template<>
struct GRefTraits<WebKitUserContentFilter> {
    static WebKitUserContentFilter* ref(WebKitUserContentFilter* filter) { return webkit_user_content_filter_ref(filter); }
    static void unref(WebKitUserContentFilter* filter) { webkit_user_content_filter_unref(filter); }
};

template<>
struct GRefTraits<WebKitUserScript> {
    static WebKitUserScript* ref(WebKitUserScript* script) { return webkit_user_script_ref(script); }
    static void unref(WebKitUserScript* script) { webkit_user_script_unref(script); }
};

template<typename T>
class GRef {
public:
    GRef() = default;
    // Takes a new reference.
    explicit GRef(T* object)
        : m_object(object ? GRefTraits<T>::ref(object) : nullptr)
    {
    }
    static GRef adopt(T* object)
    {
        GRef ref;
        ref.m_object = object;
        return ref;
    }
    GRef(const GRef& other)
        : GRef(other.m_object)
    {
    }
    GRef(GRef&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    GRef& operator=(GRef other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~GRef()
    {
        if (m_object)
            GRefTraits<T>::unref(m_object);
    }

    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    void reset() { *this = GRef(); }

private:
    T* m_object = nullptr;
};

}

#include "platform/hotkeys.h"

bool FakeHotKeys::registerKey(QKeyCombination key)
{
    if (taken.contains(key) || registered.contains(key))
        return false;
    registered.append(key);
    return true;
}

void FakeHotKeys::unregisterKey(QKeyCombination key)
{
    registered.removeAll(key);
}

bool FakeHotKeys::press(QKeyCombination key)
{
    if (!registered.contains(key))
        return false;
    emit activated(key);
    return true;
}

SystemHotKey::SystemHotKey(GlobalHotKeys* keys, QKeyCombination key, QObject* parent)
    : QObject(parent), m_keys(keys), m_key(key)
{
    if (!keys)
        return;
    m_registered = keys->registerKey(key);
    if (m_registered)
        connect(keys, &GlobalHotKeys::activated, this, [this](QKeyCombination k) {
            if (m_registered && k == m_key)
                emit activated();
        });
}

SystemHotKey::~SystemHotKey()
{
    deactivate();
}

void SystemHotKey::deactivate()
{
    // The guarded pointer is read once: the object it watches may be gone, and every read of a
    // QPointer may give a different answer.
    GlobalHotKeys* keys = m_keys.data();
    if (m_registered && keys)
        keys->unregisterKey(m_key);
    m_registered = false;
    if (keys)
        disconnect(keys, nullptr, this, nullptr);
}

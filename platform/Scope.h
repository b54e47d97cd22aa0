#pragma once

#include <utility>

// Runs a clean-up on every path out of a scope. A clean-up that throws is abandoned.
template <class Action>
class [[nodiscard]] ScopeExit
{
public:
    explicit ScopeExit(Action action) noexcept : m_action(std::move(action)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

    ~ScopeExit()
    {
        try
        {
            if (m_armed)
                m_action();
        }
        catch (...)
        {
        }
    }

    void Dismiss() noexcept { m_armed = false; }

private:
    Action m_action;
    bool m_armed = true;
};

// Gives a variable a value for the length of a scope.
template <class T>
class [[nodiscard]] ScopedValue
{
public:
    ScopedValue(T& variable, T value) : m_variable(variable), m_previous(std::exchange(variable, std::move(value))) {}
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;
    ~ScopedValue() { m_variable = std::move(m_previous); }

private:
    T& m_variable;
    T m_previous;
};

#pragma once

#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <stdexcept>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace calvane::state {

class Container;

// Thrown when a provider is read whose value was never given (for example a start-time value that
// bootstrap did not override).
class ProviderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Override {
  const void* key;
  std::function<std::shared_ptr<void>(Container&)> create;
};

// A global constant that names one value of the container. The value is created on first read by the
// factory (or by an override) and lives as long as the container.
//
//   inline const state::Provider<SettingsNotifier> settingsProvider{
//       "settingsProvider", [](state::Container& c) { return std::make_shared<SettingsNotifier>(c); }};
template <class T>
class Provider {
 public:
  using Value = T;
  using Factory = std::function<std::shared_ptr<T>(Container&)>;

  Provider(const char* name, Factory factory) : m_name(name), m_factory(std::move(factory)) {}

  // A provider without a factory: reading it before it is overridden fails with `missingMessage`.
  static Provider unset(const char* name, QString missingMessage) {
    return Provider(name, [missingMessage](Container&) -> std::shared_ptr<T> {
      throw ProviderError(missingMessage.toStdString());
    });
  }

  const char* name() const { return m_name; }

  Override overrideWithValue(T value) const {
    auto shared = std::make_shared<T>(std::move(value));
    return Override{this, [shared](Container&) { return std::static_pointer_cast<void>(shared); }};
  }
  Override overrideWithShared(std::shared_ptr<T> value) const {
    return Override{this, [value](Container&) { return std::static_pointer_cast<void>(value); }};
  }
  Override overrideWith(Factory factory) const {
    return Override{this, [factory](Container& c) { return std::static_pointer_cast<void>(factory(c)); }};
  }

  std::shared_ptr<T> create(Container& c) const { return m_factory(c); }

 private:
  const char* m_name;
  Factory m_factory;
};

// The application's state container: creates each provider's value on first read, applies start-time
// overrides, and keeps values alive until it is destroyed (in reverse order of creation).
class Container {
 public:
  explicit Container(std::vector<Override> overrides = {});
  ~Container();
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  template <class T>
  T& read(const Provider<T>& provider) {
    return *readShared(provider);
  }

  template <class T>
  std::shared_ptr<T> readShared(const Provider<T>& provider) {
    if (auto it = m_values.find(&provider); it != m_values.end()) return std::static_pointer_cast<T>(it->second);
    if (m_creating.count(&provider)) {
      throw ProviderError(std::string("Cyclic dependency while creating ") + provider.name());
    }
    m_creating.emplace(&provider, true);
    std::shared_ptr<T> value;
    try {
      if (auto ov = m_overrides.find(&provider); ov != m_overrides.end()) {
        value = std::static_pointer_cast<T>(ov->second(*this));
      } else {
        value = provider.create(*this);
      }
    } catch (...) {
      m_creating.erase(&provider);
      throw;
    }
    m_creating.erase(&provider);
    m_values.emplace(&provider, value);
    m_order.push_back(value);
    return value;
  }

  template <class T>
  bool exists(const Provider<T>& provider) const {
    return m_values.count(&provider) > 0;
  }

  // Sends an action to the value of `provider`, which handles it with an overload of dispatch().
  template <class T, class Action>
  decltype(auto) dispatch(const Provider<T>& provider, Action&& action) {
    return read(provider).dispatch(std::forward<Action>(action));
  }

 private:
  std::unordered_map<const void*, std::function<std::shared_ptr<void>(Container&)>> m_overrides;
  std::unordered_map<const void*, std::shared_ptr<void>> m_values;
  std::unordered_map<const void*, bool> m_creating;
  std::vector<std::shared_ptr<void>> m_order;
};

}  // namespace calvane::state

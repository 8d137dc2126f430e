// Forms: the dialogs in which the operator fills in more than a button (login, password, network
// settings, and the ones to come). Each family declares its prompts beside its commands; a prompt
// names its answer type and carries the rules its answer must pass (`check`), so the desktop
// dialog, the command line and the scripted test operator hold the answer to the same rules and
// texts. A front end provides the forms it can show; a command that needs one it did not provide
// says so instead of taking the silence for a Cancel.
#pragma once

#include <optional>
#include <typeindex>
#include <unordered_map>

namespace nw {

template <class Prompt> class Form {
public:
    using Answer = typename Prompt::Answer;
    virtual ~Form() = default;
    // Nothing when the operator cancels. A form closes only with an answer that passes the
    // prompt's check, when it has one.
    virtual std::optional<Answer> ask(const Prompt& prompt) = 0;
};

class FormSet {
public:
    template <class Prompt> void provide(Form<Prompt>& form) { forms_[typeid(Prompt)] = &form; }
    template <class Prompt> Form<Prompt>* find() const {
        const auto it = forms_.find(typeid(Prompt));
        return it == forms_.end() ? nullptr : static_cast<Form<Prompt>*>(it->second);
    }

private:
    std::unordered_map<std::type_index, void*> forms_;
};

} // namespace nw

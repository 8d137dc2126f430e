// An Operator for tests: records every message and question in order, answers questions from a
// script, and runs blocking work in place.
#pragma once

#include "commands/operator.h"

#include <deque>
#include <string>
#include <vector>

namespace nw::testing {

class ScriptedOperator : public Operator {
public:
    struct Shown {
        std::string kind; // "message", "yes_no", "ok_cancel", "blocking"
        std::string text; // rendered English text
        std::string format;
    };

    // Answers for the next questions, in order; a question without a scripted answer gets `fallback`.
    std::deque<bool> answers;
    bool fallback = false;
    std::vector<Shown> shown;
    bool cancel_blocking = false; // run_blocking work sees cancel set

    void message(const OperatorText& text, MessageKind) override { shown.push_back({"message", text.render(), text.format}); }
    bool ask_yes_no(const OperatorText& text) override {
        shown.push_back({"yes_no", text.render(), text.format});
        return next_answer();
    }
    bool ask_ok_cancel(const OperatorText& text) override {
        shown.push_back({"ok_cancel", text.render(), text.format});
        return next_answer();
    }
    void run_blocking(const OperatorText& title, const std::function<void(const std::atomic<bool>&)>& work) override {
        shown.push_back({"blocking", title.render(), title.format});
        std::atomic<bool> cancel{cancel_blocking};
        work(cancel);
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& s : shown)
            if (s.kind != "blocking") out.push_back(s.text);
        return out;
    }

private:
    bool next_answer() {
        if (answers.empty()) return fallback;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
};

} // namespace nw::testing

// The client's job thread: blocking work on the query and JSON API links,
// asked for by the pages, with the answer handed back to the asker's thread.
#include "ScpiClient.h"

#include <exception>
#include <utility>

#include <QPointer>

#include <vyrn/fprint/fprint.h>

#include "model/util.h"

void ScpiClient::endSession() {
    _session->fetch_add(1);
}

void ScpiClient::run_async(QObject* context, std::function<std::function<void()>()> work) {
    const uint64_t session = _session->load();
    const std::shared_ptr<std::atomic<uint64_t>> current = _session;
    const QPointer<QObject> target(context);
    const bool hasTarget = context != nullptr;
    auto job = [work = std::move(work), session, current, target, hasTarget] {
        std::function<void()> answer;
        try {
            answer = work();
        } catch (const std::exception& e) {
            vyrn::fprintln("SCPI: a request failed: {}", std::string(e.what()));
            return;
        }
        if (!answer || current->load() != session)
            return;
        // Checked again where it runs, on the GUI thread, where the asker
        // lives: a Disconnect pressed, or the asker deleted, while the answer
        // was on its way drops it.
        dispatchToMainThread([answer = std::move(answer), session, current, target, hasTarget] {
            if ((target || !hasTarget) && current->load() == session)
                answer();
        });
    };
    // A job of an ended session would only ask a link that is gone, or a
    // new one that it does not belong to.
    _jobs.post([job = std::move(job), session, current] {
        if (current->load() == session)
            job();
    });
}

void ScpiClient::ask_async(std::vector<std::string> lines, QObject* context,
                           std::function<void(const std::vector<Answer>&)> done) {
    run_async(context,
              [this, lines = std::move(lines), done = std::move(done)]() -> std::function<void()> {
                  std::vector<Answer> answers;
                  bool failed = false;
                  for (const std::string& q : lines) {
                      Answer a;
                      if (failed) {
                          a.text = "skipped";
                      } else {
                          try {
                              a.text = scpi_query(q);
                              a.ok = true;
                          } catch (const std::exception& e) {
                              a.text = e.what();
                              failed = true;
                          }
                      }
                      answers.push_back(std::move(a));
                  }
                  return [done, answers = std::move(answers)] { done(answers); };
              });
}

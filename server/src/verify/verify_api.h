#pragma once
// The verified-progress endpoints, beside the boards' ones in Api::route:
//   POST /v1/play/sessions                          a session from the verified state
//   POST /v1/play/sessions/{id}/segments            a segment, acknowledged as received at once
//   GET  /v1/play/sessions/{id}/segments/{index}    received, verified or refused, and why
//   GET  /v1/play/progress                          the verified state, ranked or not and why
//   DELETE /v1/play/progress                        a new career: back to a first start
//   GET  /v1/boards/{board}/top/{rank}/recording    the verified recording behind a top row
//   POST /v1/play/link                              a one-time code that links a second device
//   POST /v1/play/link/claim                        the code taken: the player, on this device
#include <functional>
#include <optional>

#include "api.h"
#include "verify/verify_store.h"

namespace board::verify {

class Verifiers;

class VerifyApi final : public ApiExtension {
 public:
  // `owner` names the player a Bearer header proves, or throws the API's 401.
  VerifyApi(Storage& boards, VerifyStore& store, std::function<Player(const std::string&)> owner,
            Verifiers* workers = nullptr)
      : boards_(boards), store_(store), owner_(std::move(owner)), workers_(workers) {}
  bool handles(std::string_view path) const override;
  Response handle(const Request& r) override;
  void mark_unverified(Board b, const std::string& player_id) override {
    store_.mark_unverified(b, player_id);
  }
  void forget_player(const std::string& player_id) override { store_.forget_player(player_id); }
  std::optional<std::string> device_owner(const TokenHash& hash) override {
    return store_.device_owner(hash);
  }
  std::vector<std::string> unverified_among(Board b, const std::vector<std::string>& ids) override {
    return store_.unverified_among(b, ids);
  }

 private:
  Response new_session(const Request& r);
  Response post_segment(const Request& r, const std::string& session_id);
  Response segment_status(const Request& r, const std::string& session_id,
                          const std::string& index);
  Response progress(const Request& r);
  Response new_link(const Request& r);
  Response new_career(const Request& r);
  Response claim_link(const Request& r);
  Response recording(Board b, const std::string& rank);

  Storage& boards_;
  VerifyStore& store_;
  std::function<Player(const std::string&)> owner_;
  Verifiers* workers_;
};

}  // namespace board::verify

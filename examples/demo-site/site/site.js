// The demo pages' few helpers. Inside the launcher, window.external carries its page bridge (ismc,
// getNewMsg, getGsName, consoleMsg); in an ordinary browser the calls do nothing.
var demo = {
  inLauncher: function () {
    try { return !!(window.external && window.external.ismc); } catch (e) { return false; }
  },
  call: function (name) {
    var args = Array.prototype.slice.call(arguments, 1);
    try {
      if (window.external && typeof window.external[name] === "function")
        return window.external[name].apply(window.external, args);
    } catch (e) { }
    return undefined;
  },
  log: function (text) { demo.call("consoleMsg", String(text)); },
  query: function (name) { return new URLSearchParams(location.search).get(name); },
  session: function (done) {
    var key = demo.query("skey");
    fetch("/session.json" + (key ? "?skey=" + encodeURIComponent(key) : ""), { credentials: "same-origin" })
      .then(function (r) { return r.ok ? r.json() : null; })
      .then(done, function () { done(null); });
  }
};

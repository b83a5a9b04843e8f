// Drag regions: a left press on an element marked data-korvane-drag-region
// moves the window; a double click toggles maximized. Runs before any page script.
(function () {
  'use strict';
  var ATTRIBUTE = 'data-korvane-drag-region';
  var CLICKABLE_TAGS = { A: 1, BUTTON: 1, INPUT: 1, SELECT: 1, TEXTAREA: 1, LABEL: 1, SUMMARY: 1 };
  var CLICKABLE_ROLES = {
    button: 1, link: 1, menuitem: 1, tab: 1, checkbox: 1, radio: 1, switch: 1, option: 1,
  };

  function isClickable(el) {
    if (CLICKABLE_TAGS[el.tagName]) return true;
    if (el.isContentEditable || el.tabIndex >= 0) return true;
    var role = el.getAttribute('role');
    return !!(role && CLICKABLE_ROLES[role.toLowerCase()]);
  }

  // Walks from the pressed element to the root; true when the press drags.
  function isDragPress(target) {
    for (var el = target; el && el.nodeType === 1; el = el.parentElement) {
      if (!el.hasAttribute(ATTRIBUTE)) {
        if (isClickable(el)) return false;
        continue;
      }
      var value = el.getAttribute(ATTRIBUTE);
      if (value === 'false') return false;
      if (value === 'deep') return true;
      if (value === '' || value === 'true') return el === target;
    }
    return false;
  }

  window.addEventListener(
    'mousedown',
    function (event) {
      if (event.button !== 0 || !isDragPress(event.target)) return;
      event.preventDefault();
      var ipc = window.__KORVANE_IPC__;
      if (!ipc) return;
      if (event.detail === 1) ipc.invoke('plugin:window|start_dragging').catch(function () {});
      else if (event.detail === 2) ipc.invoke('plugin:window|toggle_maximize').catch(function () {});
    },
    true,
  );
})();

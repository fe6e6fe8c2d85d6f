// The page's side of the web backend, run inside the program's module: the canvas's listeners,
// which queue input for the program and wake it, the layer's timer, the presents, the
// browser's text read back as coverage, and the accessible tree mirrored as ARIA elements. The
// program pulls the queued records (WebPlatform.cpp); everything decided about them is decided
// there (WebEvents.cpp).
var GB = {
  canvas: null,
  ctx: null,
  layer: null,    // the ARIA elements' box, laid over the canvas
  nodes: new Map(),
  queue: [],      // records as TRecord in WebPlatform.cpp reads them
  timer: 0,       // the layer's next timer
  scale: 120,

  open: function(width, height, scale, title) {
    document.title = title;
    var canvas = GB.canvas = document.getElementById('canvas');
    GB.ctx = canvas.getContext('2d', {alpha: false});
    GB.layer = document.getElementById('accessible');
    GB.resize(width, height, scale);
    // A press that leaves the canvas still ends there; the page neither scrolls nor zooms under
    // a finger, and the browser's menu stays out of the way of the right button.
    var pointer = function(kind) {
      return function(e) {
        if (kind === 0) { try { canvas.setPointerCapture(e.pointerId); } catch (ignored) {} }
        var box = canvas.getBoundingClientRect();
        var type = e.pointerType === 'pen' ? 1 : e.pointerType === 'touch' ? 2 : 0;
        GB.push([kind, e.pointerId, type, e.button, e.buttons, e.clientX - box.left,
                 e.clientY - box.top, e.shiftKey, e.ctrlKey, e.altKey, e.timeStamp, 0, 0, 0]);
        if (kind !== 2) e.preventDefault();
      };
    };
    canvas.addEventListener('pointerdown', pointer(0));
    canvas.addEventListener('pointerup', pointer(1));
    canvas.addEventListener('pointermove', pointer(2));
    canvas.addEventListener('pointercancel', pointer(3));
    canvas.addEventListener('contextmenu', function(e) { e.preventDefault(); });
    canvas.addEventListener('wheel', function(e) {
      var box = canvas.getBoundingClientRect();
      GB.push([4, 0, 0, -1, e.buttons, e.clientX - box.left, e.clientY - box.top, e.shiftKey,
               e.ctrlKey, e.altKey, e.timeStamp, e.deltaX, e.deltaY, e.deltaMode]);
      e.preventDefault();
    }, {passive: false});
    GB.watchRatio();
  },

  // A change of devicePixelRatio (zoom, another monitor) ends the media query of the ratio that
  // held; the next one is watched from then on.
  watchRatio: function() {
    var query = matchMedia('(resolution: ' + devicePixelRatio + 'dppx)');
    query.addEventListener('change', function() {
      GB.push([10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, devicePixelRatio]);
      GB.watchRatio();
    }, {once: true});
  },

  resize: function(width, height, scale) {
    var canvas = GB.canvas;
    GB.scale = scale;
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    canvas.style.width = (width * 120 / scale) + 'px';
    canvas.style.height = (height * 120 / scale) + 'px';
  },

  // Each record wakes the program, which reads every queued one; while it runs, a record is
  // only queued (its step reads it). A timer runs only while one of the layer's is due.
  push: function(record) {
    GB.queue.push(record);
    if (!GB.running) GB.wake();
  },
  running: false,
  wake: function() {
    GB.running = true;
    try {
      do _gb_wake(); while (GB.queue.length);
    } finally {
      GB.running = false;
    }
  },
  schedule: function(delay) {
    if (GB.timer) clearTimeout(GB.timer);
    GB.timer = delay >= 0 ? setTimeout(function() { GB.timer = 0; GB.wake(); }, delay) : 0;
  },

  present: function(rgba, x, y, width, height) {
    var bytes = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    GB.ctx.putImageData(new ImageData(bytes, width, height), x, y);
  },

  // --- Text: the browser's own, drawn on a canvas of its own and read back as alpha.
  faces: [],
  text: null,
  openFace: function(name, em, style) {
    var family = name.replace(/["\\;{}]/g, '');
    var css = (style & 2 ? 'italic ' : '') + (style & 1 ? 'bold ' : '') + em + 'px "' + family +
        '", sans-serif';
    if (!GB.text) GB.text = document.createElement('canvas').getContext('2d',
                                                                        {willReadFrequently: true});
    GB.text.font = css;
    var m = GB.text.measureText('Hg');
    GB.faces.push({css: css, ascent: Math.ceil(m.fontBoundingBoxAscent),
                   descent: Math.ceil(m.fontBoundingBoxDescent)});
    return GB.faces.length - 1;
  },
  // The glyph's box [left, top (upward), width, height, advance] into `out` (five ints), and its
  // coverage into `mask` when it is given (width * height bytes).
  glyph: function(face, codePoint, out, mask) {
    var ctx = GB.text, f = GB.faces[face], s = String.fromCodePoint(codePoint);
    ctx.font = f.css;
    var m = ctx.measureText(s);
    var left = Math.floor(-m.actualBoundingBoxLeft) - 1;
    var top = Math.ceil(m.actualBoundingBoxAscent) + 1;
    var width = Math.max(0, Math.ceil(m.actualBoundingBoxRight) + 1 - left);
    var height = Math.max(0, top + Math.ceil(m.actualBoundingBoxDescent) + 1);
    if (!(width > 0 && height > 0 && width < 4096 && height < 4096)) width = height = 0;
    HEAP32.set([left, top, width, height, Math.round(m.width)], out >> 2);
    if (!mask || !width) return;
    var canvas = ctx.canvas;
    if (canvas.width < width) canvas.width = width;
    if (canvas.height < height) canvas.height = height;
    ctx.font = f.css;  // a resized canvas forgets its state
    ctx.clearRect(0, 0, width, height);
    ctx.fillStyle = '#000';
    ctx.textBaseline = 'alphabetic';
    ctx.fillText(s, -left, top);
    var px = ctx.getImageData(0, 0, width, height).data;
    for (var i = 0; i < width * height; ++i) HEAPU8[mask + i] = px[i * 4 + 3];
  },

  // --- The accessible tree, from AriaJson (WebEvents.h): each node a box over the canvas with
  // its role, its name and its text, children inside their parent's box in stacking order.
  aria: function(json) {
    var seen = new Map();
    JSON.parse(json).forEach(function(n) {
      var el = GB.nodes.get(n.id);
      if (!el) {
        el = document.createElement('div');
        el.appendChild(document.createElement('span'));
        GB.nodes.set(n.id, el);
      }
      el.setAttribute('role', n.role);
      el.setAttribute('aria-label', n.name);
      if (el.firstChild.textContent !== n.text) el.firstChild.textContent = n.text;
      var s = el.style;
      s.left = n.left + 'px';
      s.top = n.top + 'px';
      s.width = n.width + 'px';
      s.height = n.height + 'px';
      (seen.get(n.parent) || GB.layer).appendChild(el);
      seen.set(n.id, el);
    });
    GB.nodes.forEach(function(el, id) {
      if (!seen.has(id)) { el.remove(); GB.nodes.delete(id); }
    });
  },
};

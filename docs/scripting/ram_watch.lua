-- RAM watch: a few of the game's work-RAM cells on a HUD over the picture,
-- and on standard output whenever one of them changes.
-- mirewick --lua docs/scripting/ram_watch.lua

local watches = {
  {name = "status",    space = "main", address = 0x0000, bits = 8},
  {name = "game mode", space = "main", address = 0x002C, bits = 8},
  {name = "slot",      space = "main", address = 0x0039, bits = 8},
  {name = "hearts",    space = "main", address = 0x0FA2, bits = 8},
  {name = "health 0",  space = "main", address = 0x0139, bits = 8},
  {name = "lives 0",   space = "main", address = 0x014F, bits = 8},
}

local function value(w)
  if w.bits == 16 then
    return memory.read16(w.space, w.address)
  end
  return memory.read(w.space, w.address)
end

local last = {}
event.onframeend(function()
  gui.box(2, 2, 110, 4 + 9 * #watches, 0xA0000000, 0xFFFFFFFF)
  for i, w in ipairs(watches) do
    local v = value(w)
    gui.text(5, 5 + 9 * (i - 1), string.format("%-9s %04X %02X", w.name, w.address, v), 0xFFFFFF00)
    if last[i] ~= v then
      print(string.format("frame %d: %s %04X = %02X", emu.frame(), w.name, w.address, v))
      last[i] = v
    end
  end
end)

while true do
  emu.frameadvance()
end

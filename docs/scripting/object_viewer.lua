-- Object viewer: boxes drawn from the object tables. The game's object
-- slots (64 bytes each from 011D; the table's first byte at 0F9D is non-zero
-- while the player exists) are listed in a panel with their health and lives;
-- the demo set's sprite records (16 bytes each from 0400: X high byte first
-- at +0, top edge at +2, height at +9, 288 - width at +12) are boxed where
-- they are on the screen.
-- mirewick --demo --lua docs/scripting/object_viewer.lua

local GAME = {table = 0x0F9D, base = 0x011D, stride = 64, slots = 8, health = 0x1C, lives = 0x32}
local DEMO = {base = 0x0400, size = 16, records = 42}

local function game_objects()
  local shown = 0
  if memory.read("main", GAME.table) == 0 then
    return shown
  end
  for slot = 0, GAME.slots - 1 do
    local at = GAME.base + slot * GAME.stride
    local health = memory.read("main", at + GAME.health)
    if memory.read("main", at) ~= 0 then
      local y = 150 + 9 * shown
      gui.box(200, y, 200 + math.min(health, 80), y + 7, 0xC000A000, 0xFFFFFFFF)
      gui.text(202, y, string.format("%d: %d/%d", slot, health, memory.read("main", at + GAME.lives)))
      shown = shown + 1
    end
  end
  return shown
end

local function demo_objects()
  local shown = 0
  local records = memory.readrange("main", DEMO.base, DEMO.size * DEMO.records)
  for i = 0, DEMO.records - 1 do
    local r = i * DEMO.size
    local x = records:byte(r + 1) * 256 + records:byte(r + 2)
    local y = records:byte(r + 3)
    local h = records:byte(r + 10)
    local w = 288 - (records:byte(r + 13) * 256 + records:byte(r + 14))
    if h > 0 and w > 0 and w <= 288 then
      gui.box(x, y, x + w - 1, y + h - 1, 0, 0xFF00FF00)
      shown = shown + 1
    end
  end
  return shown
end

while true do
  local game, demo = game_objects(), demo_objects()
  if emu.frame() % 60 == 0 then
    print(string.format("frame %d: %d game objects, %d boxes", emu.frame(), game, demo))
  end
  emu.frameadvance()
end

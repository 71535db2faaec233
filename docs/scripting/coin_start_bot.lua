-- A bot that puts a coin in and presses start, then holds right: what
-- --coin-frame 30 --start-frame 60 --right-frame 120 press, written as a
-- script. Each press is held four frames (right sixty), as those options hold them.
-- mirewick --demo --headless --lua docs/scripting/coin_start_bot.lua --frames 300

local presses = {
  {action = "coin",  first = 30,  frames = 4},
  {action = "start", first = 60,  frames = 4},
  {action = "right", first = 120, frames = 60},
}

while true do
  -- emu.frame() is the index of the frame the input is for.
  local f = emu.frame()
  local input = {}
  for _, p in ipairs(presses) do
    if f >= p.first and f < p.first + p.frames then
      input[p.action] = true
      if f == p.first then
        print(string.format("frame %d: %s", f, p.action))
      end
    end
  end
  joypad.set(input)
  emu.frameadvance()
end

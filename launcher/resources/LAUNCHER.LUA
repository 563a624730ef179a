-- The default launcher: the demo operator's launcher for the demo game.
--
-- Every address, text and skin name below is the operator's configuration. An operator brands a
-- launcher by replacing this script (or by setting the global table `operator` in config.lua,
-- which runs first: each field of it replaces the default of the same name here).

local settings = {
	title = "Vexel Demo",
	appName = "vexeldemo",
	site = "http://127.0.0.1:8765",
	-- The server-information request's signature. Its template ends with the secret (32
	-- hexadecimal digits) the operator shares with the operator's server. A build carries no
	-- secret: the operator replaces the empty `signSecret` (in config.lua, see above). The demo
	-- server accepts the signature without one.
	platform = "1001",
	gameKey = "vexeldemo",
	signTypes = "1,2,3",
	signSecret = "",
}
if type(operator) == "table" then
	for name, value in pairs(operator) do
		settings[name] = value
	end
end

local site = settings.site
local dlurl = site .. "/download.html?s="
local entry = site .. "/login.html"
local logout = entry
local servers = entry
local servers2 = site .. "/servers.html"
local gamepage = site .. "/game/play.html"
local gamepage2 = site .. "/game/web.html"
local gamepage3 = site .. "/game/loader.html"
local weburl = site .. "/"
local bbsurl = site .. "/forum.html"
local pluginurl = site .. "/download/vexelsetup.exe"
local mcurl = site .. "/mc/vexel-launcher"
local mcmd5url = site .. "/mc/vexel-launcher.md5"
local channelurl = site .. "/channel.html?eno="
local infourl = site .. "/serverinfo.json?skey={skey}&sign={sign}"
local signTemplate = settings.platform .. settings.gameKey .. "{skey}" .. settings.signTypes .. settings.signSecret

-- Window messages of the buttons (the launcher's own messages start at 1024).
local MSG_CS = 1124
local MSG_LOGOFF = 1125
local MSG_SETBOSS = 1126
local MSG_SETUPPLUGIN = 1129

local BG_WIDTH, BG_HEIGHT = 1242, 782
local FONT = "黑体"

local L = _launcher

-- 1. The game.
L.title = settings.title
L.appName = settings.appName
L.useCurrentPath = false

-- 2. Command-line switches.
local args = L.cmd
local function find(text, word)
	return string.find(string.lower(text), word, 1, true)
end

local at = find(args, "/noshortcut")
if at == nil then
	L:createShortcut(L.title)
else
	args = string.sub(args, 1, at - 1) .. string.sub(args, at + #"/noshortcut")
	L.passArgs = "/noshortcut"
end
if find(args, "/regserver") then
	L:abort()
	return
end
at = find(args, "/copy ")
if at ~= nil then
	L:copyTo(string.sub(args, at + #"/copy "))
	args = ""
else
	at = find(args, "/delete ")
	if at ~= nil then
		L:deleteFile(string.sub(args, at + #"/delete "))
		args = ""
	end
end

-- 3. The main window and the operator's server.
L.resizable = true
L.maximAtStart = true
L.borderWidth = 2
L.borderColor = 0x806142
L:setMinSize(970, 700)
L:setInfoServer(infourl, "skey", "sid", "errno", "0", signTemplate)
L:setIMParams(0, 0, 440, 417, 0x2A2726, 0xFFFFFF, FONT, "")
L:setIMTitleBg("im_bg.png")
L:setIMCloseButton("im_close.png", "im_closehover.png", 3, 4)

-- 4. The title bar, its window buttons and menus.
L:setCustomTitleBarBackground("bg_top_l.png", "bg_top_m.png", "bg_top_r.png")
L:setCustomTitleBarIcon("logo.png")
L:setCustomMenuBarMargins(24, 150, 97, 2)
L:addCustomTrayButton(4, "tb_tray1.png", "tb_tray2.png", "tb_tray3.png")
L:addCustomMinButton(3, "tb_min1.png", "tb_min2.png", "tb_min3.png")
L:addCustomMaxButton(2, "tb_max1.png", "tb_max2.png", "tb_max3.png")
L:addCustomRestoreButton(2, "tb_restore1.png", "tb_restore2.png", "tb_restore3.png")
L:addCustomCloseButton(1, "tb_close1.png", "tb_close2.png", "tb_close3.png")

L:addCustomURLMenu(false, 1, 0, "", "", "", "", "欢迎登录!", 3, "blur.png")
L:addCustomUserMenu(false, 2, "m_user1.png", "m_user2.png", "m_user3.png", "", "user_name", "logout_url", 2, "blur.png")
L:addCustomDropDownMenu(false, 3, "m_server1.png", "m_server2.png", "m_server3.png", "server_name", "server_name", "server_url")

L:addCustomIMMenu(true, 7, "m_im1.png", "m_im2.png", "m_im3.png", "VIP专线", "gsurl", "", 2, "blur.png", "blur.png")
L:addCustomRefreshMenu(true, 6, "m_refresh1.png", "m_refresh2.png", "m_refresh3.png", "刷新", 2, "blur.png")
L:addCustomURLMenu(true, 3, 0, weburl, "m_web1.png", "m_web2.png", "m_web3.png", "官网", 2, "blur.png")
L:addCustomURLMenu(true, 2, 0, bbsurl, "m_bbs1.png", "m_bbs2.png", "m_bbs3.png", "论坛", 2, "blur.png")
L:addCustomBossMenu(true, 1, "m_boss1.png", "m_boss2.png", "m_boss3.png", "老板键", 2, "blur.png")

-- 5. The frame windows.
local sw, sh = L.screenWidth, L.screenHeight
local function centred(width, height)
	return math.floor((sw - width) / 2), math.floor((sh - height) / 2)
end

-- 0: the launcher window with the login page.
local x, y = centred(BG_WIDTH, BG_HEIGHT)
L:resize(x, y, BG_WIDTH, BG_HEIGHT, 0)
L:setBackground("bg.png", 0)
-- The window buttons side by side in the frame's top-right corner, right of the login page.
L:addCloseButton(1148, 116, 36, 36, "close1.png", "close2.png", "close3.png", 0)
L:addMinimizeButton(1104, 116, 36, 36, "min1.png", "min2.png", "min3.png", 0)
local clean = L:addUserButton(960, 709, 59, 17, "clean1.png", "clean2.png", "clean3.png", 1, 0)
function clean.onClick()
	L:cleanCache()
end

-- 1: change server.
L:newFrameWin(1, "换服", 0, 0, 299, 66, 2)
L:setBackground("csbg.png", 1)
local change = L:addUserButton(235, 33, 55, 19, "cs1.png", "cs2.png", "cs3.png", 0, 1)
function change.onClick()
	L:sendMsg(MSG_CS, 1, 0)
end
local logoff = L:addUserButton(254, 13, 32, 12, "logoff1.png", "logoff2.png", "logoff3.png", 1, 1)
function logoff.onClick()
	L:sendMsg(MSG_LOGOFF, 0, 0)
end
L:addComboBox(0, 104, 33, 119, 21, FONT, 0, 14, 0xffffff, 1)
L:addLabel(0, 133, 10, 115, 20, "", FONT, 0xfff064, 14, 0, 1)

-- 2: the boss key.
x, y = centred(349, 164)
L:newFrameWin(2, "老板键", x, y, 349, 164, 2)
L:setBackground("setboss_bg.png", 2)
local ok = L:addUserButton(245, 69, 70, 21, "ok1.png", "ok2.png", "ok3.png", 0, 2)
function ok.onClick()
	L:sendMsg(MSG_SETBOSS, 2, 0)
end
L:addCloseButton(330, 3, 19, 19, "sclose1.png", "sclose2.png", "sclose3.png", 2)
L:addCheckBox(0, 51, 112, 15, 15, 2)
L:addHotkeyBox(0, 132, 68, 100, 20, FONT, 0xfff064, 12, 0xffff00, 2)

-- 4: the plug-in offer; 5: the plug-in installed.
x, y = centred(356, 238)
L:newFrameWin(4, L.title, x, y, 356, 238, 0)
L:setBackground("plugin1_bg.png", 4)
local setup = L:addUserButton(0, 33, 356, 205, "", "", "", 1, 4)
function setup.onClick()
	L:sendMsg(MSG_SETUPPLUGIN, 4, 0)
end
L:addCloseButton(320, 10, 23, 23, "pclose1.png", "pclose2.png", "pclose3.png", 4)

L:newFrameWin(5, L.title, x, y, 356, 238, 0)
L:setBackground("plugin2_bg.png", 5)
L:addCloseButton(320, 10, 23, 23, "pclose1.png", "pclose2.png", "pclose3.png", 5)
L:addCloseButton(0, 33, 356, 205, "", "", "", 5)

-- 6: the copy progress.
x, y = centred(325, 149)
L:newFrameWin(6, L.title, x, y, 325, 149, 1)
L:setBackground("copybg.png", 6)
L:addCloseButton(297, 5, 23, 23, "pclose1.png", "pclose2.png", "pclose3.png", 6)
L:addProgressBar(0, 19, 109, 288, 14, FONT, 0xffffff, 14, 1, "copypg1.png", "copypg2.png", 6)

-- 6. The game loader and the pages that belong to the game.
L:setLoader("vexel3d.lod")
L:setKickFunc("back_login")
L:setQuietURLs(gamepage, gamepage2, gamepage3)

-- 7. The start page.
local LOGIN_X, LOGIN_Y, LOGIN_WIDTH, LOGIN_HEIGHT = 439, 138, 663, 572

local function withTick(url)
	local separator = string.find(url, "?", 1, true) and "&" or "?"
	return url .. separator .. "_t=" .. string.format("%d", L.tick)
end

local function showPage(url)
	L:setExitURL(withTick(servers))
	L:addWebWindow(LOGIN_X, LOGIN_Y, LOGIN_WIDTH, LOGIN_HEIGHT, url, 2, true)
end

-- Blanks around the arguments are dropped: a switch removed above, or a launcher started
-- from a desktop entry or a shell, leaves them, and a target never begins or ends in one.
args = string.match(args, "^%s*(.-)%s*$")
if #args > 3 then
	local target = string.match(args, "^(%S+)")
	local function has(address)
		return string.find(target, address, 1, true) ~= nil
	end
	if has(entry) or has(logout) or has(servers) or has(servers2) then
		L:setFrameURLs(entry, logout, servers, servers2)
		showPage(target)
	else
		L:startGame(target)
	end
else
	local name = string.gsub(L.exeName, "%[%d%]", "")
	-- "<anything>-<code>.exe" came from the download site with a channel code: finish there.
	local download = string.match(name, "^.*%-(.+)%.[eE][xX][eE]$")
	if download ~= nil then
		L:setFrameURLs(entry, logout, servers, servers2)
		L:setFrameURLs(dlurl)
		showPage(dlurl .. download)
	else
		-- Any other name opens the entry page; "<channel>_<anything>" (".exe" optional) also
		-- reports its install channel. The extension is optional because programs here are
		-- usually named without one: "Game_setup" is as much a channel build as "Game_setup.exe".
		local page = entry
		local prefix = nil
		if string.find(name, "-", 1, true) == nil then
			prefix = string.match(name, "^([^_]+)_")
		end
		if prefix ~= nil then
			local code = string.sub(prefix, 1, 10)
			local mac = L:getMACAddress()
			local separator = string.find(entry, "?", 1, true) and "&" or "?"
			page = entry .. separator .. "eno=" .. code .. "&mac=" .. mac
			L:reportChannel(channelurl .. code .. "&mac=" .. mac)
		end
		L:addWebWindow(LOGIN_X, LOGIN_Y, LOGIN_WIDTH, LOGIN_HEIGHT, withTick(page), 2, true)
		if not find(name, "debug") then
			L:checkMC(mcurl, mcmd5url)
		end
	end
end

-- 8. The browser plug-in's installer.
L:setupPlugin(pluginurl)

-- 9. The main window's size for the screen.
local sizes = {
	[480000] = {800, 500},
	[786432] = {1000, 700},
	[997056] = {1000, 800},
	[1228800] = {1100, 900},
	[1310720] = {1100, 900},
	[921600] = {1150, 650},
	[983040] = {1150, 650},
	[1024000] = {1150, 650},
	[1044480] = {1150, 650},
	[1049088] = {1350, 850},
	[1296000] = {1350, 850},
	[1440000] = {1350, 850},
	[1638400] = {1350, 850},
	[1764000] = {1350, 850},
	[2073600] = {1350, 850},
}
local area = sw * sh
local size = sizes[area] or (area > 0 and {1000, 700}) or {700, 550}
L.width = size[1]
L.height = size[2]

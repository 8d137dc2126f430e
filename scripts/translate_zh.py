#!/usr/bin/env python3
"""Fills the Simplified Chinese translation file from the table below.

Run after `lupdate` has added new source texts: every text of the program must have a translation
here, or the script names the missing ones and fails.
"""
import sys
import xml.etree.ElementTree as ET

ZH = {
    "Nodeweave Utility V5.20": "Nodeweave 管理工具 V5.20",
    "Management utility has been executed.": "管理工具已在运行。",
    "Unable to create a File Mapping Object for Constructing a Ring!!": "无法创建用于构建环网的文件映射对象！！",
    "Warning! Internal data for previous settings are corrupted! Please check registry settings at HKEY_CURRENT_USER\\Software\\Corvane\\Portlyn VX.X.X":
        "警告！先前设置的内部数据已损坏！请检查注册表设置 HKEY_CURRENT_USER\\Software\\Corvane\\Portlyn VX.X.X",
    "Enter an integer between %d and %d.": "请输入介于 %d 和 %d 之间的整数。",
    "Enter an integer.": "请输入整数。",
    "Invalid settings of device address !": "设备地址设置无效！",
    "Issuing transmission of a range of unicast packets might  involve some security detection!":
        "发送一个范围的单播数据包可能会触发安全检测！",
    "Searching devices by IP addresses...": "正在按 IP 地址搜索设备...",
    "The 'From' MAC address is above 'To' MAC address .": "“起始”MAC 地址大于“结束”MAC 地址。",
    "The IP Address is invalid.": "IP 地址无效。",
    "The MAC Address is invalid.": "MAC 地址无效。",
    "You didn't select any MAC address in the 'Select MAC addresses' area. \nPlease don't forget to choose them in the next time.":
        "您没有在“选择 MAC 地址”区域中选择任何 MAC 地址。\n下次请记得选择。",
    "Cancel": "取消",
    "RS232": "RS232",
    "RS485": "RS485",
    "RS422": "RS422",
    "%d bits": "%d 位",
    "%d bit": "%d 位",
    "None": "无",
    "Odd": "奇校验",
    "Even": "偶校验",
    "Mark": "标记",
    "Space": "空格",
    "AUTO ": "自动 ",
    "%d ms ": "%d 毫秒 ",
    "%d ms": "%d 毫秒",
    "%d Bytes": "%d 字节",
    "Enabled": "启用",
    "Disabled": "禁用",
    "Xon/Xoff": "Xon/Xoff",
    "Hardware": "硬件",
    "TCP server mode / Virtual COM: ": "TCP 服务器模式 / 虚拟 COM：",
    "Local port: %d": "本地端口：%d",
    "Special IP address: %d.%d.%d.%d": "指定 IP 地址：%d.%d.%d.%d",
    "Max connections: %d": "最大连接数：%d",
    "TCP client mode / Virtual COM: ": "TCP 客户端模式 / 虚拟 COM：",
    "Destination IP address: %d.%d.%d.%d": "目标 IP 地址：%d.%d.%d.%d",
    "Destination port: %d": "目标端口：%d",
    "TCP client mode / Second connection: ": "TCP 客户端模式 / 第二连接：",
    "Second: IP %d.%d.%d.%d, Port %d": "第二连接：IP %d.%d.%d.%d，端口 %d",
    "UDP mode": "UDP 模式",
    "Group %d: ": "组 %d：",
    "Port: %d, IP: %d.%d.%d.%d ~ %d.%d.%d.%d": "端口：%d，IP：%d.%d.%d.%d ~ %d.%d.%d.%d",
    "Lan 1: IP address from %d.%d.%d.%d to %d.%d.%d.%d,\n             Destination Port  %d,  Local Port %d":
        "网口 1：IP 地址从 %d.%d.%d.%d 到 %d.%d.%d.%d，\n             目标端口 %d，本地端口 %d",
    "Lan 2: IP address from %d.%d.%d.%d to %d.%d.%d.%d,\n             Destination Port  %d,  Local Port %d":
        "网口 2：IP 地址从 %d.%d.%d.%d 到 %d.%d.%d.%d，\n             目标端口 %d，本地端口 %d",
    "Packet delimiter(Network to Serial):": "分包规则（网络到串口）：",
    "Packet delimiter(Serial to Network):  ": "分包规则（串口到网络）：",
    "Packet delimiter:": "分包规则：",
    "Keep serial buffer:": "保留串口缓冲：",
    "File:": "文件：",
    "Export %1 Settings": "导出 %1 设置",
    "&Refresh": "刷新(&R)",
    "Save all the selected devices:": "保存所有选中的设备：",
    "Popup this dialog when save the next settings": "保存下一个设置时弹出此对话框",
    "Popup this dialog while exporting settings from next device": "导出下一台设备的设置时弹出此对话框",
    "Automatically generate the next file name": "自动生成下一个文件名",
    "Import a file to %1": "将文件导入到 %1",
    "Apply for all selected devices with the same model": "应用到所有选中的同型号设备",
    "Popup this dialog when import settings to the next device": "向下一台设备导入设置时弹出此对话框",
    "Popup this dialog while importing settings to the next device": "向下一台设备导入设置时弹出此对话框",
    "Model:": "型号：",
    "Import COM port setting from local disk to the selected device": "从本地磁盘将 COM 端口设置导入到选中的设备",
    "Export COM port setting to a .nwx file": "将 COM 端口设置导出到 .nwx 文件",
    "System": "系统",
    "Default gateway:": "默认网关：",
    "SNMP name:": "SNMP 名称：",
    "Location:": "位置：",
    "Contact:": "联系人：",
    "Serial port": "串口",
    "Type:": "类型：",
    "Baud rate:": "波特率：",
    "Data bits:": "数据位：",
    "Stop bits:": "停止位：",
    "Parity:": "校验：",
    "Flow control:": "流控：",
    "Alias name:": "别名：",
    "Ethernet:": "以太网：",
    "Link mode:": "连接模式：",
    "Two devices answer at %d.%d.%d.%d: a connection cannot tell them apart, so nothing was sent. Give one of them another address first.":
        "有两台设备在 %d.%d.%d.%d 应答：连接无法区分它们，因此未发送任何内容。请先为其中一台设置其他地址。",
    "You didn't select any IP address in the list. Only the selected entries are searched: please select them.":
        "您没有在列表中选择任何 IP 地址。只搜索选中的条目：请选择它们。",
    "The settings cannot be kept in \"%s\": %s\nWhat you change in this session will be lost when the program ends.":
        "无法将设置保存在“%s”中：%s\n本次会话中的更改将在程序结束时丢失。",
    "%s\nUntil it is mended every device is configured as a \"Normal\" one.":
        "%s\n在修复之前，所有设备都将按“Normal”类型配置。",
    "Select &All": "全选(&A)",
    "Select every device in the list": "选择列表中的所有设备",
    "; the list is full: %1 more replies were dropped": "；列表已满：又丢弃了 %1 个应答",
    "(not known)": "（未知）",
    "Version:": "版本：",
    "Build:": "构建：",
    "%1 of %2": "%1，%2",
    "Qt:": "Qt：",
    "Licence:": "许可：",
    "For use with the maker's devices; provided without warranty.": "供制造商的设备使用；不提供任何担保。",
    "Settings:": "设置：",
    "Model file:": "型号文件：",
    "Open Settings &Folder": "打开设置文件夹(&F)",
    "The \"%s\" dialog is not available here.": "此处无法显示“%s”对话框。",
    "&Overwrite": "覆盖(&O)",
    "&Skip": "跳过(&S)",
    "The characters of SNMP location is too long!": "SNMP 位置的字符太长！",
    "The characters of SNMP contact is too long!": "SNMP 联系人的字符太长！",
    "Can not successfully set SNMP properties to the device(%s, %d.%d.%d.%d)!": "无法成功为设备(%s, %d.%d.%d.%d)设置 SNMP 属性！",
    "Failed to save the setting of %s (%d.%d.%d.%d) to \n%s !": "无法将设备 %s (%d.%d.%d.%d) 的设置保存到\n%s ！",
    "Successfully save the devices' setting to files!": "已成功将设备设置保存到文件！",
    "%s\nThis file already exists.\nReplace existing file?": "%s\n此文件已存在。\n要替换现有文件吗？",
    "You can not save a file has read only attribute!": "不能保存到只读文件！",
    "Failed to set device setting to the device (%s, %d.%d.%d.%d) !": "无法将设置写入设备 (%s, %d.%d.%d.%d) ！",
    "Successfully set the device setting to devices!": "已成功将设置写入设备！",
    "Can not apply to the device which has different model!": "不能应用到型号不同的设备！",
    "The connection has been built in this device. If you configure this device's COMs, the connection will be lost. Do you want to  continue?":
        "此设备上已建立连接。如果配置此设备的 COM 端口，连接将会断开。是否继续？",
    "The settings file cannot be used:\n%s": "无法使用此设置文件：\n%s",
    "Reading the device settings": "正在读取设备设置",
    "Writing the device settings": "正在写入设备设置",
    "System settings": "系统设置",
    "COM%d": "COM%d",
    "Set SNMP' properties to devices successfully!": "已成功为设备设置 SNMP 属性！",
    "Remind": "提醒",
    "Reset Ack from: %1.%2.%3.%4": "收到复位确认：%1.%2.%3.%4",
    "No.": "序号",
    "Caution": "提示",
    "Model": "型号",
    "IP Address": "IP 地址",
    "MAC Address": "MAC 地址",
    "Host Name": "主机名",
    "Kernel": "内核",
    "AP Information": "应用程序信息",
    "'!': for duplicated IP address": "'!'：IP 地址重复",
    "'?': for duplicated MAC address": "'?'：MAC 地址重复",
    "'+': for login already": "'+'：已登录",
    "'<': for device being located": "'<'：正在定位设备",
    "'@': DHCP mode is enabled": "'@'：已启用 DHCP 模式",
    "Yes": "是",
    "No": "否",
    "IP Collide:": "IP 冲突：",
    "Login:": "登录：",
    "Add a Device": "添加设备",
    "IP address:": "IP 地址：",
    "Subnet mask:": "子网掩码：",
    "Gateway:": "网关：",
    "Model name:": "型号名称：",
    "&OK": "确定(&O)",
    "&Cancel": "取消(&C)",
    "Broadcast Search": "广播搜索",
    "Broadcast Address": "广播地址",
    "&Add": "添加(&A)",
    "&Delete": "删除(&D)",
    "Input one to broadcast:": "输入要广播的地址：",
    "Select one to broadcast:": "选择要广播的地址：",
    "Search Devices by IP Addresses": "按 IP 地址搜索设备",
    "&New": "新建(&N)",
    "Note : To specify a range of IP addresses, please use  '~' as a delimiter, ex. 10.0.50.1~10.0.50.100.":
        "注意：指定 IP 地址范围时，请用“~”分隔，例如 10.0.50.1~10.0.50.100。",
    "No. of Unicast-packets/second:": "每秒单播数据包数：",
    "Filter Devices by MAC Addresses": "按 MAC 地址筛选设备",
    "Select a MAC address to be filtered": "选择要筛选的 MAC 地址",
    "Filter devices in the range of MAC address": "按 MAC 地址范围筛选设备",
    "MAC address range": "MAC 地址范围",
    "From:": "从：",
    "To:": "到：",
    "Port": "端口",
    "COM Port": "COM 端口",
    "Status": "状态",
    "&Search": "搜索(&S)",
    "&Broadcast Search...": "广播搜索(&B)...",
    "Search devices by broadcasting": "以广播方式搜索设备",
    "Search by &IP Address...": "按 IP 地址搜索(&I)...",
    "Search devices by IP addresses": "按 IP 地址搜索设备",
    "Search by &MAC Address...": "按 MAC 地址搜索(&M)...",
    "Filter devices by MAC addresses": "按 MAC 地址筛选设备",
    "E&xit": "退出(&X)",
    "Quit the application": "退出程序",
    "&Configuration": "配置(&C)",
    "&Network...": "网络(&N)...",
    "Change the network settings of the device": "更改设备的网络设置",
    "&SNMP...": "SNMP(&S)...",
    "Change the SNMP settings of the device": "更改设备的 SNMP 设置",
    "COM &Port...": "COM 端口(&P)...",
    "Change the COM port settings of the device": "更改设备的 COM 端口设置",
    "&Locate": "定位(&L)",
    "Make the device signal its location": "让设备发出定位信号",
    "&Reboot": "重启(&R)",
    "Restart the selected devices": "重启所选设备",
    "Er&ase...": "擦除(&A)...",
    "Erase the flash of the device": "擦除设备的闪存",
    "&Import Setting...": "导入设置(&I)...",
    "Import device settings from a file": "从文件导入设备设置",
    "&Export Setting...": "导出设置(&E)...",
    "Export device settings to a file": "将设备设置导出到文件",
    "Config by browser": "通过浏览器配置",
    "Open the web page of the device": "打开设备的网页",
    "Config by Telnet": "通过 Telnet 配置",
    "Ping...": "Ping...",
    "Ping the device in a terminal window": "在终端窗口中 ping 该设备",
    "The device is not capable with web function.": "该设备不具备网页功能。",
    "The web page %s could not be opened: no program is set to open web pages on this desktop.":
        "无法打开网页 %s：此桌面没有设置用于打开网页的程序。",
    "No Telnet client is installed on this computer.\nInstall the Debian package \"inetutils-telnet\" and try again.":
        "此计算机未安装 Telnet 客户端。\n请安装 Debian 软件包“inetutils-telnet”后重试。",
    "No terminal emulator was found.\nSet the environment variable TERMINAL to your terminal program, or install one that provides x-terminal-emulator (for example the Debian package \"xterm\").":
        "未找到终端模拟器。\n请将环境变量 TERMINAL 设为您的终端程序，或安装一个提供 x-terminal-emulator 的终端（例如 Debian 软件包“xterm”）。",
    "%s could not be started: %s": "无法启动 %s：%s",
    "Connecting to the web server of the device...": "正在连接设备的网页服务器...",
    "Looking for a free address in the subnet of the device...": "正在设备所在子网中查找空闲地址...",
    "This function requires exactly two selected devices. Please check your selection.":
        "此功能需要恰好选择两台设备。请检查您的选择。",
    "It is invalid for these two selected devices to apply this function. ": "所选的这两台设备不能使用此功能。",
    "The unclick function is just for the linked AW-AW pair.": "取消连接功能仅适用于已连接的 AW-AW 设备对。",
    "Before you start Linkora function, please make sure one device to be in regular AP mode!":
        "启动 Linkora 功能之前，请确认其中一台设备处于常规 AP 模式！",
    "This function will make wireless devices to change the operation mode to be connected via WDS settings. \r\nNew SSID will be %s.\r\nKey will be %s.\r\nPlease wait for devices to connect...":
        "此功能将使无线设备更改工作模式，通过 WDS 设置互相连接。\r\n新的 SSID 为 %s。\r\n密钥为 %s。\r\n请等待设备连接...",
    "This function will make wireless devices to change the operation mode to be connected via Ad hoc settings. \r\nNew SSID will be %s.\r\nKey will be %s.\r\nPlease wait for devices to connect...":
        "此功能将使无线设备更改工作模式，通过 Ad hoc 设置互相连接。\r\n新的 SSID 为 %s。\r\n密钥为 %s。\r\n请等待设备连接...",
    "This function will enable WPS mode of AP!": "此功能将启用 AP 的 WPS 模式！",
    "WiFi Regulartory Domain": "WiFi 管制区域",
    "Select Complying Domain :": "选择适用的区域：",
    "Warning -- the network segment %0d.%0d.%0d.%0d seems to be reserved by Gateway. (such as VPN configuration)\nRecommend to isolate Gateway to use this feature!\n":
        "警告 -- 网段 %0d.%0d.%0d.%0d 似乎已被网关保留（例如 VPN 配置）。\n建议隔离网关后再使用此功能！\n",
    "The device %d.%d.%d.%d has the netmask %d.%d.%d.%d: its subnet leaves no address for this computer, so it cannot be reached from here.":
        "设备 %d.%d.%d.%d 的子网掩码为 %d.%d.%d.%d：其子网中没有可供本计算机使用的地址，因此无法从此处访问该设备。",
    "The device %d.%d.%d.%d has the netmask %d.%d.%d.%d: its subnet is too large to look for a free address in, so it cannot be reached from here.":
        "设备 %d.%d.%d.%d 的子网掩码为 %d.%d.%d.%d：其子网过大，无法在其中查找空闲地址，因此无法从此处访问该设备。",
    "This computer's address in the subnet of the device %d.%d.%d.%d could not be added: the program is not allowed to change network addresses (it needs the CAP_NET_ADMIN capability).":
        "无法在设备 %d.%d.%d.%d 的子网中为本计算机添加地址：本程序无权更改网络地址（需要 CAP_NET_ADMIN 权限）。",
    "Open a Telnet session to the device": "打开到设备的 Telnet 会话",
    "Linkora": "Linkora",
    "Pair two wireless devices": "配对两个无线设备",
    "Linkora-Un": "Linkora-取消",
    "Unpair wireless devices": "取消无线设备配对",
    "Topology Diagram": "拓扑图",
    "Show the topology of the selected devices": "显示所选设备的拓扑",
    "Contruct a Ring": "构建环网",
    "Construct a ring of the selected devices": "用所选设备构建环网",
    "&Options...": "选项(&O)...",
    "Set the search period, tips and network adapter": "设置搜索周期、提示和网络适配器",
    "S&ecurity": "安全(&E)",
    "Log&in...": "登录(&I)...",
    "Log in to the device": "登录设备",
    "Log&out...": "注销(&O)...",
    "Log out of the device": "从设备注销",
    "Change &Password...": "更改密码(&P)...",
    "Change the password of the device": "更改设备的密码",
    "&Firmware": "固件(&F)",
    "Firmware &Download...": "固件下载(&D)...",
    "Upgrade the firmware of the device from disk": "从磁盘升级设备固件",
    "V&irtual COM": "虚拟 COM(&I)",
    "&Show Configuration ": "显示配置(&S) ",
    "Show or hide the virtual COM configuration": "显示或隐藏虚拟 COM 配置",
    "Allocate VCOM ports": "分配虚拟 COM 端口",
    "Allocate virtual COM ports for the selected devices": "为所选设备分配虚拟 COM 端口",
    "Add VCOM ports (Manually)": "添加虚拟 COM 端口（手动）",
    "Add virtual COM ports by hand": "手动添加虚拟 COM 端口",
    "&Apply to Remote Devices": "应用到远程设备(&A)",
    "Apply the virtual COM settings to the devices": "将虚拟 COM 设置应用到设备",
    "Serial/IP Tools": "Serial/IP 工具",
    "Control Panel...": "控制面板...",
    "Open the redirector's control panel": "打开重定向器的控制面板",
    "Port Monitor...": "端口监视器...",
    "Open the redirector's port monitor": "打开重定向器的端口监视器",
    "Trace Window...": "跟踪窗口...",
    "Open the redirector's trace window": "打开重定向器的跟踪窗口",
    "Remove Devices": "移除设备",
    "Remove the selected virtual COM devices": "移除所选的虚拟 COM 设备",
    "A&bout": "关于(&B)",
    "&About Management Utility...": "关于管理工具(&A)...",
    "Show the program version": "显示程序版本",
    "About Management Utility": "关于管理工具",
    "Add a device by hand": "手动添加设备",
    "Sort by Mo&del": "按型号排序(&D)",
    "Sort by &IP Address": "按 IP 地址排序(&I)",
    "Sort by &MAC Address": "按 MAC 地址排序(&M)",
    "Sort by &Status": "按状态排序(&S)",
    "Sort by &Kernel": "按内核排序(&K)",
    "Sort by &AP": "按应用程序排序(&A)",
    "Sort by &Host Name": "按主机名排序(&H)",
    "Sort the device list": "对设备列表排序",
    "Toolbar": "工具栏",
    "Search devices again with current searching condition": "按当前搜索条件重新搜索设备",
    "Rescan": "重新扫描",
    "Network": "网络",
    "Locate": "定位",
    "Upgrade from Disk": "从磁盘升级",
    "Login": "登录",
    "Logout": "注销",
    "Com Port": "COM 端口",
    "Import Setting": "导入设置",
    "Export Setting": "导出设置",
    "Linkora!": "Linkora!",
    "Linkora-Un!": "Linkora-取消!",
    "Ready, Total %1 devices": "就绪，共 %1 台设备",
    "Configuration &Hide": "隐藏配置(&H)",
    "Options": "选项",
    "Search devices every": "自动搜索设备，间隔",
    "Show device tip": "显示设备提示",
    "Show Terminal Server devices only": "仅显示终端服务器设备",
    "seconds (must >= 5)": "秒（必须 >= 5）",
    "NIC Selection": "网卡选择",
    "This device  ( %s,  IP:%d.%d.%d.%d) does not support login process. ": "此设备（%s，IP:%d.%d.%d.%d）不支持登录。",
    "Login to the device ( %s,  IP:%d.%d.%d.%d) successfully! Now you can config the settings of COMs!":
        "已成功登录设备（%s，IP:%d.%d.%d.%d）！现在可以配置 COM 端口设置了！",
    "Could not login to the device (%s,  IP:%d.%d.%d.%d)!\nPlease try it later.":
        "无法登录设备（%s，IP:%d.%d.%d.%d）！\n请稍后再试。",
    "Could not login to the device (%s,  IP:%d.%d.%d.%d)!\nEither the device does not support Login service; or please use 'ping' command to confirm the device can be reached first.":
        "无法登录设备（%s，IP:%d.%d.%d.%d）！\n该设备可能不支持登录服务；或请先用“ping”命令确认设备可以访问。",
    "The device's IP and PC's IP are in different sub-network. It will take time to wait timeout if the device can not be accessed by the gateway(router).":
        "设备的 IP 与本机 IP 不在同一子网。如果网关（路由器）无法访问该设备，需要等待超时。",
    "Logout from the device (%s, IP:%d.%d.%d.%d) .": "已从设备（%s，IP:%d.%d.%d.%d）注销。",
    "The device (%s, %d.%d.%d.%d) password has been changed.\nPlease use the new password to login from now on.":
        "设备（%s，%d.%d.%d.%d）的密码已更改。\n今后请使用新密码登录。",
    "The device (%s, %d.%d.%d.%d) can not change the password for you. \nPlease try it later.":
        "设备（%s，%d.%d.%d.%d）无法为您更改密码。\n请稍后再试。",
    "You haven't login to the device (%s, %d.%d.%d.%d). \nPlease login to the device first.":
        "您尚未登录设备（%s，%d.%d.%d.%d）。\n请先登录该设备。",
    "The user name for %s ( %d.%d.%d.%d ) is invalid!": "%s（%d.%d.%d.%d）的用户名无效！",
    "The characters of password is too long!": "密码字符过长！",
    "Your new password entries did not match, \nplease retype them.": "两次输入的新密码不一致，\n请重新输入。",
    "The characters of new password is too long!": "新密码字符过长！",
    "Connecting to the device...": "正在连接设备...",
    "Logging in to the device...": "正在登录设备...",
    "Logging in to the devices...": "正在登录各设备...",
    "Changing the password...": "正在更改密码...",
    "Authorize": "授权",
    "Connect Failed by %s": "连接失败：%s",
    "Connect failed after retry SO_RCVTIMEO from 1 sec to 8 sec": "连接失败（已将接收超时从 1 秒逐步增加到 8 秒重试）",
    "Setsockopt error, error code: %d": "设置套接字选项出错，错误代码：%d",
    "You must be authorized by this device before doing this operation.\r\n\n***Note: For some operations the device may be restarted. Please wait a moment !!!":
        "执行此操作前必须获得此设备的授权。\r\n\n***注意：某些操作可能会使设备重启，请稍候！！！",
    "Enter a user name and password to login to this device.\nNote: This function is only available for the standard Serial Server.":
        "输入用户名和密码以登录此设备。\n注意：此功能仅适用于标准串口服务器。",
    "Apply for all selected devices": "应用于所有选中的设备",
    "Device:": "设备：",
    "User Name:": "用户名：",
    "Password:": "密码：",
    "&Authorize": "授权(&A)",
    "&Login": "登录(&L)",
    "Do you really want to logout from this device (%1, IP:%2.%3.%4.%5)?": "确实要从此设备（%1，IP:%2.%3.%4.%5）注销吗？",
    "Log&out": "注销(&O)",
    "Change Password": "更改密码",
    "To change your device (%1, IP:%2.%3.%4.%5) password, please provide the following information and then click OK.":
        "要更改设备（%1，IP:%2.%3.%4.%5）的密码，请提供以下信息，然后单击“确定”。",
    "Old Password:": "旧密码：",
    "New Password:": "新密码：",
    "Verified Password:": "确认密码：",
    "Please set the appropriate IP settings for this device (%s, %d.%d.%d.%d).": "请为此设备设置合适的 IP 参数（%s, %d.%d.%d.%d）。",
    "The characters of SNMP name is too long!": "SNMP 名称的字符过长！",
    "The first value of IP/Gateway must be between 1 to 223.": "IP/网关的第一个值必须介于 1 到 223 之间。",
    "The IP/Gateway cannot be a network address in the subnet network.": "IP/网关不能是子网中的网络地址。",
    "The IP/Gateway cannot be a broadcast address in the subnet network.": "IP/网关不能是子网中的广播地址。",
    "The static IP address that was just configured is already in use on the network. Do you want to continue?":
        "刚刚设置的静态 IP 地址已在网络中使用。是否继续？",
    "Checking whether %d.%d.%d.%d is in use...": "正在检查 %d.%d.%d.%d 是否已被使用...",
    "For some models, the devices will restart to make the configurations work. Please wait a moment !!!\r\nIf the configurations were not changed, it may be something wrong in user name, password or IP configuration. Please check these again !":
        "部分型号的设备将重新启动以使配置生效，请稍候！！！\n如果配置没有改变，可能是用户名、密码或 IP 配置有误，请再检查一遍！",
    "The request could not be sent to the device (%s, %d.%d.%d.%d).": "无法向设备（%s, %d.%d.%d.%d）发送请求。",
    "This function is only available for some specific models. Please make sure what you are doing.":
        "此功能仅适用于某些特定型号。请确认您清楚自己在做什么。",
    "Erase Confirming": "擦除确认",
    "Warning: the erase function wipes the file system of the device. Used improperly, it may damage the device.":
        "警告：擦除功能会清除设备的文件系统。使用不当可能损坏设备。",
    "Note: a device that no longer starts after erasing can be brought back by pressing its default button.":
        "注意：擦除后无法启动的设备，可以按其恢复出厂按钮使其恢复。",
    "&Continue": "继续(&C)",
    "&Quit": "退出(&Q)",
    "Erasing Flash": "正在擦除闪存",
    "The device is erasing flash, please wait...": "设备正在擦除闪存，请稍候...",
    "OK": "确定",
    "Network Setting": "网络设置",
    "DHCP (Obtain an IP automatically)": "DHCP（自动获取 IP）",
    "IP address 2:": "IP 地址 2：",
    "Host name:": "主机名：",
}


def full_text(element):
    """The text of a <source>, with the control characters lupdate writes as <byte value="xd"/>."""
    parts = [element.text or ""]
    for child in element:
        if child.tag == "byte":
            parts.append(chr(int(child.get("value", "x20")[1:], 16)))
        parts.append(child.tail or "")
    return "".join(parts)


def main(path, check=False):
    """With check, writes nothing: fails when a text has no Chinese, or the file holds another."""
    tree = ET.parse(path)
    missing = []
    stale = []
    for message in tree.getroot().iter("message"):
        source = full_text(message.find("source"))
        translation = message.find("translation")
        if source not in ZH:
            missing.append(source)
        elif check:
            # XML reading turns a written CR LF into LF; compare the texts as read.
            same = full_text(translation).replace("\r\n", "\n") == ZH[source].replace("\r\n", "\n")
            if not same or translation.get("type") is not None:
                stale.append(source)
        else:
            translation.text = ZH[source]
            translation.attrib.pop("type", None)
    if not check:
        tree.write(path, encoding="utf-8", xml_declaration=True)
    if missing:
        print("no Chinese text for:", *missing, sep="\n  ", file=sys.stderr)
    if stale:
        print("translation file out of date (run scripts/translate_zh.py) for:", *stale, sep="\n  ", file=sys.stderr)
    return 1 if missing or stale else 0


if __name__ == "__main__":
    args = [a for a in sys.argv[1:] if a != "--check"]
    sys.exit(main(args[0] if args else "src/gui/translations/Lexaria_zh_CN.ts", check="--check" in sys.argv[1:]))
